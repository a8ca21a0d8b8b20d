/*
 * Tests SystemIdentity against fake firmware and os-release files laid out in a temporary folder,
 * so no test reads the real machine. The fixture writes the DMI vendor and product files and the
 * two os-release files under its own folder, and read() hands those paths to SystemIdentity::read.
 * The cases cover how the model is formed from vendor and product, which os-release file and keys
 * give the system name, how os-release values are unquoted, and that current() is read once and
 * shared.
 */
#include "Platform/Desktop/SystemIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Platform::SystemIdentity;

namespace {

class SystemIdentityTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so it starts from an empty folder that is removed with its
    // contents afterwards.
    QTemporaryDir dir;
    QString dmi() const { return dir.path() + "/dmi"; }
    QString osRelease() const { return dir.path() + "/os-release"; }
    QString usrOsRelease() const { return dir.path() + "/usr-os-release"; }

    void write(const QString& path, const QByteArray& content)
    {
        // The dmi folder does not exist until the first write, so it is made here; a failed
        // ASSERT_TRUE returns only from this helper.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void writeDmi(const QByteArray& vendor, const QByteArray& product)
    {
        // A null QByteArray means the file is left out, while an empty but non-null one would
        // still be written.
        if (!vendor.isNull())
            write(dmi() + "/sys_vendor", vendor);
        if (!product.isNull())
            write(dmi() + "/product_name", product);
    }
    // The os-release paths are passed in order: the first is preferred and the second is the
    // fallback.
    SystemIdentity read() { return SystemIdentity::read(dmi(), {osRelease(), usrOsRelease()}); }
};

} // namespace

TEST_F(SystemIdentityTest, TheModelIsVendorAndProductOrNoneWhenTheFirmwareLeftAPlaceholder)
{
    struct Case {
        QByteArray vendor, product;
        std::optional<QString> model;
    };
    // The expected models show trimming of newlines and outer spaces, collapsing of inner runs of
    // spaces ("Laptop  (12th" becomes "Laptop (12th"), a placeholder vendor dropped so the product
    // stands alone, and none for a placeholder, empty or missing product.
    const std::vector<Case> cases = {
        {"LENOVO\n", "20XW0026GE\n", "LENOVO 20XW0026GE"},
        {"Dell Inc.\n", "XPS 13 9310\n", "Dell Inc. XPS 13 9310"},
        {"  Framework \n", "Laptop  (12th Gen Intel Core)\n", "Framework Laptop (12th Gen Intel Core)"},
        // A product name that already starts with the maker is not doubled.
        {"HP\n", "HP EliteBook 840 G8 Notebook PC\n", "HP EliteBook 840 G8 Notebook PC"},
        {"QEMU\n", "Standard PC (Q35 + ICH9, 2009)\n", "QEMU Standard PC (Q35 + ICH9, 2009)"},
        {"To Be Filled By O.E.M.\n", "X570 Steel Legend\n", "X570 Steel Legend"},
        {"System manufacturer\n", "System Product Name\n", std::nullopt},
        {"ASUS\n", "Default string\n", std::nullopt},
        {"ASUS\n", "\n", std::nullopt},
        {"ASUS\n", QByteArray(), std::nullopt},
        {QByteArray(), QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        // Clears the previous case's files, so a null vendor or product really has no file.
        QDir(dmi()).removeRecursively();
        writeDmi(c.vendor, c.product);
        EXPECT_EQ(read().model, c.model) << c.vendor.constData() << "/" << c.product.constData();
    }
}

TEST_F(SystemIdentityTest, TheSystemNameIsPrettyNameFromTheFirstOsReleaseThatOpens)
{
    // At first only the fallback exists; the later writes to the first path show that it takes
    // precedence.
    write(usrOsRelease(), "PRETTY_NAME=\"Fallback OS 1\"\n");
    EXPECT_EQ(read().systemName, "Fallback OS 1") << "/etc/os-release missing: the one under /usr/lib";

    write(osRelease(), "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                       "ID=debian\n");
    EXPECT_EQ(read().systemName, "Debian GNU/Linux 12 (bookworm)");

    // WriteOnly truncates, so each write replaces the whole file and keys from the previous step
    // are gone.
    write(osRelease(), "NAME=Fedora\nVERSION_ID=40\n");
    EXPECT_EQ(read().systemName, "Fedora 40") << "no PRETTY_NAME: NAME and VERSION_ID";

    write(osRelease(), "PRETTY_NAME=\"\"\nNAME='Arch Linux'\n");
    EXPECT_EQ(read().systemName, "Arch Linux") << "an empty PRETTY_NAME counts as none";

    QFile::remove(osRelease());
    QFile::remove(usrOsRelease());
    // With neither file present, the name falls back to the kernel type and version.
    EXPECT_EQ(read().systemName, QSysInfo::kernelType() + " " + QSysInfo::kernelVersion());
}

TEST(SystemIdentityOsRelease, ValuesAreUnquotedAndUnescapedAsTheShellWould)
{
    // The text mixes a comment line, a key that only begins with PRETTY_NAME, escaped quote,
    // backslash and dollar inside double quotes, double quotes inside single quotes, an empty
    // value, an unclosed quote, and a line with surrounding whitespace.
    const QString text = "# comment\nPRETTY_NAME_X=wrong\nPRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n"
                         "NAME='Arch \"Linux\"'\nID=plain\nEMPTY=\nOPEN=\"unclosed\n  VERSION=\"12 (bookworm)\"  \n";
    EXPECT_EQ(SystemIdentity::osReleaseValue(text, "PRETTY_NAME"), "Say \"hi\" \\ $HOME");
    EXPECT_EQ(SystemIdentity::osReleaseValue(text, "NAME"), "Arch \"Linux\"");
    EXPECT_EQ(SystemIdentity::osReleaseValue(text, "ID"), "plain");
    EXPECT_EQ(SystemIdentity::osReleaseValue(text, "EMPTY"), "");
    EXPECT_EQ(SystemIdentity::osReleaseValue(text, "OPEN"), "unclosed");
    EXPECT_EQ(SystemIdentity::osReleaseValue(text, "VERSION"), "12 (bookworm)");
    EXPECT_EQ(SystemIdentity::osReleaseValue(text, "MISSING"), std::nullopt);
    // Empty text gives no value at all, not an empty string.
    EXPECT_EQ(SystemIdentity::osReleaseValue("", "ID"), std::nullopt);
}

TEST(SystemIdentityCurrent, ReadsThisComputerOnceAndAlwaysNamesTheSystem)
{
    const SystemIdentity& first = SystemIdentity::current();
    EXPECT_FALSE(first.systemName.isEmpty());
    // The same address on a second call shows that the identity is stored once and returned by
    // reference.
    EXPECT_EQ(&SystemIdentity::current(), &first);
}
