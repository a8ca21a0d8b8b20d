<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>Prefs::PreferencesStatus</name>
    <message>
        <source>설정 파일을 읽을 수 없습니다 (%1). 읽을 수 있을 때까지 변경 사항은 저장되지 않습니다.</source>
        <translation>The settings file cannot be read (%1). Changes are not saved until it can be read.</translation>
    </message>
    <message>
        <source>변경 사항을 저장하지 못했습니다. 저장 공간을 확인해주세요.</source>
        <translation>Changes could not be saved. Check the free disk space.</translation>
    </message>
    <message>
        <source>설정 파일이 읽기 전용이어서 변경 사항을 저장할 수 없습니다.</source>
        <translation>The settings file is read-only, so changes cannot be saved.</translation>
    </message>
    <message>
        <source>설정 파일이 손상되어 기본 설정으로 시작했습니다. 손상된 파일은 %1 에 보관되어 있습니다.</source>
        <translation>The settings file was damaged, so the app started with default settings. The damaged file is kept at %1.</translation>
    </message>
</context>
</TS>
