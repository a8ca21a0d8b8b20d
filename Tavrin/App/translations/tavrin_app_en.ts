<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>ContentView</name>
    <message>
        <source>보관함</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>설정</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
