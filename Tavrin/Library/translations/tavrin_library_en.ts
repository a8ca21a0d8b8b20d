<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>ReceiptAnnouncer</name>
    <message>
        <source>[Tavrin] 파일 수신 완료</source>
        <translation>[Tavrin] Recording received</translation>
    </message>
    <message>
        <source>워치로부터 %1번 녹음파일을 정상적으로 수신하였습니다.</source>
        <translation>Recording %1 was received from the watch.</translation>
    </message>
    <message numerus="yes">
        <source>녹음 %n개를 받았습니다</source>
        <translation>
            <numerusform>Received %n recording</numerusform>
            <numerusform>Received %n recordings</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RecordingNaming</name>
    <message>
        <source>ko_KR</source>
        <extracomment>An ICU locale name: the language of month and weekday names in the date patterns.</extracomment>
        <translation>en_US</translation>
    </message>
    <message>
        <source>yyyy.MM.dd.</source>
        <extracomment>An ICU date pattern.</extracomment>
        <translation>MMM d, yyyy</translation>
    </message>
    <message>
        <source>yyyy.MM.dd. HH:mm</source>
        <extracomment>An ICU date and time pattern.</extracomment>
        <translation>MMM d, yyyy HH:mm</translation>
    </message>
    <message numerus="yes">
        <source>%n분 전</source>
        <translation>
            <numerusform>%n minute ago</numerusform>
            <numerusform>%n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n시간 전</source>
        <translation>
            <numerusform>%n hour ago</numerusform>
            <numerusform>%n hours ago</numerusform>
        </translation>
    </message>
    <message>
        <source>방금</source>
        <translation>Just now</translation>
    </message>
    <message numerus="yes">
        <source>%n일 전</source>
        <translation>
            <numerusform>%n day ago</numerusform>
            <numerusform>%n days ago</numerusform>
        </translation>
    </message>
    <message>
        <source>오늘</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>어제</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>녹음 %1</source>
        <translation>Recording %1</translation>
    </message>
    <message>
        <source>%1번 녹음파일</source>
        <translation>Recording %1</translation>
    </message>
    <message>
        <source>%1 녹음파일</source>
        <translation>Recording “%1”</translation>
    </message>
</context>
</TS>
