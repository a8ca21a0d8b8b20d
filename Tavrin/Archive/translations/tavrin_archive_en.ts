<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>GuideView</name>
    <message>
        <source>속도는 빠르게</source>
        <translation>Fast to record</translation>
    </message>
    <message>
        <source>보관은 안전하게</source>
        <translation>Safe to keep</translation>
    </message>
</context>
<context>
    <name>NowPlayingBar</name>
    <message>
        <source>%1 열기</source>
        <extracomment>Opens the recording %1 that the player holds.</extracomment>
        <translation>Open %1</translation>
    </message>
    <message>
        <source>재생</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>재생 중지</source>
        <translation>Stop playback</translation>
    </message>
</context>
<context>
    <name>NowPlayingView</name>
    <message>
        <source>일시정지</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>재생</source>
        <translation>Play</translation>
    </message>
</context>
<context>
    <name>PlaybackSpeed</name>
    <message>
        <source>%1배속</source>
        <extracomment>The playback speed read out, e.g. &quot;1.25배속&quot;; %1 is the factor.</extracomment>
        <translation>%1× speed</translation>
    </message>
    <message>
        <source>재생 속도</source>
        <translation>Playback speed</translation>
    </message>
</context>
<context>
    <name>RecordingDetailPane</name>
    <message>
        <source>녹음</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>녹음을 선택하면 여기에 표시됩니다</source>
        <translation>Select a recording to show it here</translation>
    </message>
</context>
<context>
    <name>RecordingDetailView</name>
    <message>
        <source>내보내기</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>삭제</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>재생 위치</source>
        <translation>Playback position</translation>
    </message>
    <message>
        <source>10초 뒤로</source>
        <translation>Back 10 seconds</translation>
    </message>
    <message>
        <source>일시정지</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>재생</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>10초 앞으로</source>
        <translation>Forward 10 seconds</translation>
    </message>
    <message>
        <source>메모</source>
        <translation>Memo</translation>
    </message>
    <message>
        <source>추출 진행률</source>
        <translation>Export progress</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>500자까지 입력할 수 있습니다</source>
        <translation>Memos can be up to 500 characters</translation>
    </message>
    <message>
        <source>잠시만 기다려주세요...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>이 파일은 Tavrin에 의한 녹음파일입니다.</source>
        <translation>This file was recorded with Tavrin.</translation>
    </message>
    <message>
        <source>%1
이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.</source>
        <extracomment>%1 names the recording, e.g. &quot;7번 녹음파일&quot;.</extracomment>
        <translation>%1
This can&apos;t be undone, and a deleted recording can&apos;t be recovered.</translation>
    </message>
    <message>
        <source>메모를 입력해주세요.</source>
        <translation>Enter a memo.</translation>
    </message>
    <message>
        <source>녹음파일 유효성 검사와 추출 중...</source>
        <translation>Checking and exporting...</translation>
    </message>
    <message>
        <source>삭제하시겠습니까?</source>
        <translation>Delete this recording?</translation>
    </message>
    <message>
        <source>미디어 음량을 확인하고 다시 재생해 주세요.
팝업을 누르면 창이 닫힙니다.</source>
        <translation>Check the media volume and play again.
Click this message to close it.</translation>
    </message>
</context>
<context>
    <name>RecordingRowMenu</name>
    <message>
        <source>재생</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>내보내기</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>파일 관리자에서 보기</source>
        <translation>Show in file manager</translation>
    </message>
    <message>
        <source>삭제</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>내보낼 폴더</source>
        <translation>Export to folder</translation>
    </message>
</context>
<context>
    <name>RecordingsListView</name>
    <message>
        <source>표시할 녹음 파일이 없습니다.</source>
        <translation>No recordings to show.</translation>
    </message>
    <message>
        <source>워치 &apos;Tavrin&apos; 앱에서
저장한 녹음파일을 내보내기하여 관리해보세요.</source>
        <extracomment>The same words as the styled line below, without its markup.</extracomment>
        <translation>Export recordings from the &apos;Tavrin&apos; app
on your watch to manage them here.</translation>
    </message>
    <message>
        <source>워치%1앱에서&lt;br&gt;저장한 녹음파일을 내보내기하여 관리해보세요.</source>
        <extracomment>%1 is the app&apos;s name, styled and with a space on each side; &lt;br&gt; breaks the line.</extracomment>
        <translation>Export recordings from the%1app&lt;br&gt;on your watch to manage them here.</translation>
    </message>
    <message>
        <source>가이드 보기</source>
        <translation>View guide</translation>
    </message>
    <message>
        <source>검색 결과가 없습니다</source>
        <translation>No results</translation>
    </message>
    <message>
        <source>가이드</source>
        <translation>Guide</translation>
    </message>
    <message>
        <source>녹음</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>삭제</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>보관함 폴더에 쓸 수 없습니다</source>
        <translation>Can&apos;t write to the archive folder</translation>
    </message>
    <message numerus="yes">
        <source>삭제하시겠습니까?</source>
        <extracomment>Asks about one recording or, with a selection, about several.</extracomment>
        <translation>
            <numerusform>Delete this recording?</numerusform>
            <numerusform>Delete these recordings?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>녹음 %n개
이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.</source>
        <translation>
            <numerusform>%n recording
This can&apos;t be undone, and a deleted recording can&apos;t be recovered.</numerusform>
            <numerusform>%n recordings
This can&apos;t be undone, and deleted recordings can&apos;t be recovered.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1
이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.</source>
        <extracomment>%1 names the recording, e.g. &quot;7번 녹음파일&quot;.</extracomment>
        <translation>%1
This can&apos;t be undone, and a deleted recording can&apos;t be recovered.</translation>
    </message>
    <message>
        <source>파일 관리자를 열 수 없습니다.</source>
        <translation>Couldn&apos;t open the file manager.</translation>
    </message>
    <message numerus="yes">
        <source>녹음 %n개를 내보냈습니다.</source>
        <translation>
            <numerusform>Exported %n recording.</numerusform>
            <numerusform>Exported %n recordings.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>녹음 %n개 중 %1개를 내보내지 못했습니다: %2</source>
        <extracomment>%n recordings were to be exported, %1 of them failed; %2 is the first error.</extracomment>
        <translation>
            <numerusform>Couldn&apos;t export %1 of %n recording: %2</numerusform>
            <numerusform>Couldn&apos;t export %1 of %n recordings: %2</numerusform>
        </translation>
    </message>
    <message>
        <source>🗃️ Tavrin 보관함</source>
        <translation>🗃️ Tavrin archive</translation>
    </message>
    <message>
        <source>오디오 파일을 이 창에 끌어다 놓아도 추가할 수 있습니다.</source>
        <translation>You can also add audio files by dropping them here.</translation>
    </message>
</context>
<context>
    <name>ShareSheet</name>
    <message>
        <source>파일로 저장</source>
        <translation>Save to file</translation>
    </message>
    <message>
        <source>M4A 오디오</source>
        <translation>M4A audio</translation>
    </message>
    <message>
        <source>WAV 오디오</source>
        <translation>WAV audio</translation>
    </message>
    <message>
        <source>오디오 파일</source>
        <translation>Audio files</translation>
    </message>
    <message>
        <source>저장할 수 없는 위치입니다.</source>
        <translation>Can&apos;t save to this location.</translation>
    </message>
    <message>
        <source>저장하지 못했습니다: %1</source>
        <extracomment>%1 is the system&apos;s reason.</extracomment>
        <translation>Couldn&apos;t save: %1</translation>
    </message>
    <message>
        <source>저장했습니다: %1</source>
        <extracomment>%1 is the path of the saved file.</extracomment>
        <translation>Saved to %1</translation>
    </message>
    <message>
        <source>저장 창을 열 수 없습니다.</source>
        <translation>Couldn&apos;t open the save dialog.</translation>
    </message>
    <message>
        <source>파일 관리자에서 열었습니다.</source>
        <translation>Shown in the file manager.</translation>
    </message>
    <message>
        <source>파일 관리자를 열 수 없습니다.</source>
        <translation>Couldn&apos;t open the file manager.</translation>
    </message>
    <message>
        <source>클립보드에 복사하지 못했습니다.</source>
        <translation>Couldn&apos;t copy to the clipboard.</translation>
    </message>
    <message>
        <source>클립보드에 복사했습니다.</source>
        <translation>Copied to the clipboard.</translation>
    </message>
</context>
<context>
    <name>ShareSheetView</name>
    <message>
        <source>공유</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>파일로 저장</source>
        <translation>Save to file</translation>
    </message>
    <message>
        <source>파일 관리자에서 보기</source>
        <translation>Show in file manager</translation>
    </message>
    <message>
        <source>클립보드에 복사</source>
        <translation>Copy to clipboard</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
