<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>AppTabBar</name>
    <message>
        <source>탭 막대</source>
        <translation>Tab bar</translation>
    </message>
</context>
<context>
    <name>KitGallery</name>
    <message>
        <source>없음</source>
        <translation>None</translation>
    </message>
    <message>
        <source>🗃️ Tavrin 보관함</source>
        <translation>🗃️ Tavrin archive</translation>
    </message>
    <message>
        <source>이전</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>설정 열기</source>
        <translation>Open settings</translation>
    </message>
    <message>
        <source>누른 횟수: %1 · 아이콘: %2 · 검색: %3 · 마지막: %4</source>
        <translation>Presses: %1 · Icons: %2 · Search: %3 · Last: %4</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>삭제</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>가이드 보기</source>
        <translation>View guide</translation>
    </message>
    <message>
        <source>완료</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>녹음파일 수신 시 알림</source>
        <translation>Notify when a recording arrives</translation>
    </message>
    <message>
        <source>녹음 %1</source>
        <translation>Recording %1</translation>
    </message>
    <message>
        <source>회의 메모 📝</source>
        <translation>Meeting notes 📝</translation>
    </message>
    <message>
        <source>%1 열기</source>
        <translation>Open %1</translation>
    </message>
    <message>
        <source>%1 삭제</source>
        <translation>Delete %1</translation>
    </message>
    <message>
        <source>2024년 5월 3일</source>
        <translation>May 3, 2024</translation>
    </message>
    <message>
        <source>재생 위치</source>
        <translation>Playback position</translation>
    </message>
    <message>
        <source>Large Title 큰 제목</source>
        <translation>Large Title Heading</translation>
    </message>
    <message>
        <source>Title2 비밀번호 입력</source>
        <translation>Title2 Enter passcode</translation>
    </message>
    <message>
        <source>Subheadline 앱 잠금을 해제하려면</source>
        <translation>Subheadline To unlock the app</translation>
    </message>
    <message>
        <source>Footnote 지문 사용을 위해 설정이 필요합니다</source>
        <translation>Footnote Fingerprint needs setting up</translation>
    </message>
    <message>
        <source>Caption 비밀번호는 로컬 키체인에 안전하게 저장되며</source>
        <translation>Caption The passcode is kept safe in the local keyring</translation>
    </message>
    <message>
        <source>보관함</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>설정</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>탭 %1</source>
        <translation>Tab %1</translation>
    </message>
    <message>
        <source>가이드</source>
        <translation>Guide</translation>
    </message>
    <message>
        <source>시트 내용 🎙️</source>
        <translation>Sheet content 🎙️</translation>
    </message>
    <message>
        <source>삭제하시겠습니까?</source>
        <translation>Delete this recording?</translation>
    </message>
    <message>
        <source>%1번 녹음파일
이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.</source>
        <translation>Recording %1
This cannot be undone: a deleted recording cannot be recovered.</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>알림 %1</source>
        <translation>Alert %1</translation>
    </message>
</context>
<context>
    <name>SaveFileDialog</name>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>저장</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>이름</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>파일 이름</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>상위 폴더</source>
        <translation>Up</translation>
    </message>
</context>
<context>
    <name>SearchField</name>
    <message>
        <source>검색</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>검색어 지우기</source>
        <translation>Clear search</translation>
    </message>
</context>
<context>
    <name>Sheet</name>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>SwipeRow</name>
    <message>
        <source>삭제</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>TextEditMenu</name>
    <message>
        <source>잘라내기</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>복사</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>붙여넣기</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>모두 선택</source>
        <translation>Select all</translation>
    </message>
</context>
</TS>
