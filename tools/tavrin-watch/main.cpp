#include <cstdio>

int main()
{
    std::fprintf(stderr, "usage: tavrin-watch send FILE [--name NAME] | notify-completed NAME\n");
    return 2;
}
