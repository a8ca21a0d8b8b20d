<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>FileImporter</name>
    <message>
        <source>보관함 폴더를 만들 수 없습니다: %1 (%2)</source>
        <translation>the archive folder cannot be created: %1 (%2)</translation>
    </message>
    <message>
        <source>보관함 폴더에 쓸 수 없습니다</source>
        <translation>the archive folder cannot be written</translation>
    </message>
</context>
<context>
    <name>ImportButton</name>
    <message>
        <source>파일 가져오기</source>
        <translation>Import files</translation>
    </message>
    <message>
        <source>오디오 파일 (%1)</source>
        <translation>Audio files (%1)</translation>
    </message>
    <message>
        <source>모든 파일 (%1)</source>
        <translation>All files (%1)</translation>
    </message>
</context>
<context>
    <name>ImportOverlay</name>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>가져오기 결과 닫기</source>
        <translation>Close import results</translation>
    </message>
    <message>
        <source>가져오기 진행률</source>
        <translation>Import progress</translation>
    </message>
</context>
<context>
    <name>ImportView</name>
    <message>
        <source>가져오는 중 (%1/%2): %3</source>
        <translation>Importing (%1/%2): %3</translation>
    </message>
    <message numerus="yes">
        <source>%n개 가져옴</source>
        <translation>
            <numerusform>%n imported</numerusform>
            <numerusform>%n imported</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n개 건너뜀</source>
        <translation>
            <numerusform>%n skipped</numerusform>
            <numerusform>%n skipped</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n개 실패</source>
        <translation>
            <numerusform>%n failed</numerusform>
            <numerusform>%n failed</numerusform>
        </translation>
    </message>
    <message>
        <source>실패: %1 (%2)</source>
        <translation>Failed: %1 (%2)</translation>
    </message>
    <message>
        <source>가져옴: %1 → %2</source>
        <translation>Imported: %1 → %2</translation>
    </message>
    <message>
        <source>건너뜀: %1 (이미 보관함에 있음: %2)</source>
        <translation>Skipped: %1 (already in the archive: %2)</translation>
    </message>
    <message>
        <source>놓으면 보관함으로 가져옵니다</source>
        <translation>Drop to import into the archive</translation>
    </message>
</context>
</TS>
