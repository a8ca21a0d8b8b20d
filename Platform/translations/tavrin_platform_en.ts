<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>FprintdContext</name>
    <message>
        <source>이 기기에서 지문 인식기를 찾을 수 없습니다.</source>
        <translation>No fingerprint reader was found on this computer.</translation>
    </message>
    <message>
        <source>등록된 지문이 없습니다.</source>
        <translation>No fingerprints are enrolled.</translation>
    </message>
    <message>
        <source>지문이 일치하지 않습니다.</source>
        <translation>The fingerprint does not match.</translation>
    </message>
    <message>
        <source>지문 인식이 취소되었습니다.</source>
        <translation>Fingerprint scan cancelled.</translation>
    </message>
    <message>
        <source>지문 인식 시간이 초과되었습니다.</source>
        <translation>Fingerprint scan timed out.</translation>
    </message>
    <message>
        <source>지문 인식기 오류: %1</source>
        <translation>Fingerprint reader error: %1</translation>
    </message>
    <message>
        <source>지문 인식에 실패했습니다 (%1).</source>
        <translation>Fingerprint scan failed (%1).</translation>
    </message>
</context>
<context>
    <name>Platform::DesktopNotificationCenter</name>
    <message>
        <source>열기</source>
        <translation>Open</translation>
    </message>
</context>
</TS>
