<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>MailView</name>
    <message>
        <source>[Tavrin] 문의 사항</source>
        <translation>[Tavrin] Question</translation>
    </message>
    <message>
        <source>[문의 기초정보]
기기정보 : %1
OS 버전 : %2
앱 버전 : %3(%4)
추가정보 :


문의사항 내용 :

스크린샷 :</source>
        <translation>[Basic information]
Device : %1
OS version : %2
App version : %3(%4)
More information :


Your question :

Screenshots :</translation>
    </message>
    <message>
        <source>&lt;기종을 입력해주세요.&gt;</source>
        <translation>&lt;Enter your computer&apos;s model.&gt;</translation>
    </message>
    <message>
        <source>메일 프로그램을 열 수 없습니다. 임시 저장도 하지 못했습니다.</source>
        <translation>The mail program could not be opened, and the draft could not be saved.</translation>
    </message>
    <message>
        <source>메일 프로그램을 열 수 없습니다. 작성한 내용은 임시 저장했습니다.</source>
        <translation>The mail program could not be opened. Your message was saved as a draft.</translation>
    </message>
    <message>
        <source>받는 사람:</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>제목:</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <source>본문</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>보내기</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>임시 저장</source>
        <translation>Save draft</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>녹음 길이에 따라 시간이 소요될 수 있어,
워치에서 내보낸 녹음파일을 수신 시 알림을 받습니다.</source>
        <translation>Receiving can take a while for long recordings,
so you are notified when a recording from the watch arrives.</translation>
    </message>
    <message>
        <source>앱 알림 권한이 없는 상태입니다. &lt;이곳&gt;을 눌러 설정 창으로 이동합니다.
권한이 허용 시 해당 기능을 사용할 수 있습니다.</source>
        <translation>This app may not show notifications. Click &lt;here&gt; to open the settings.
Once they are allowed, this feature can be used.</translation>
    </message>
    <message>
        <source>앱 잠금 및 생체인증을 설정합니다.
비밀번호는 로컬 키체인에 안전하게 저장되며, 분실 시 복구할 수 없습니다.</source>
        <translation>Set up the app lock and biometrics.
The passcode is kept safely in the local keychain and cannot be recovered if lost.</translation>
    </message>
    <message>
        <source>앱 잠금을 사용하려면 비밀번호를 설정해야 합니다.
비밀번호 설정으로 녹음 목록과 파일이 안전하게 보호됩니다.</source>
        <translation>Set a passcode to use the app lock.
With a passcode, your recordings and their list are kept safe.</translation>
    </message>
    <message>
        <source>지문 사용</source>
        <translation>Use fingerprint</translation>
    </message>
    <message>
        <source>해제</source>
        <translation>Turn off</translation>
    </message>
    <message>
        <source>제거</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>현재 비밀번호 확인</source>
        <translation>Confirm current passcode</translation>
    </message>
    <message>
        <source>⚙️ Tavrin 설정</source>
        <translation>⚙️ Tavrin Settings</translation>
    </message>
    <message>
        <source>일반</source>
        <translation>General</translation>
    </message>
    <message>
        <source>녹음파일 수신 시 알림</source>
        <translation>Notify when a recording arrives</translation>
    </message>
    <message>
        <source>보안 설정</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>앱 잠금 사용</source>
        <translation>Use app lock</translation>
    </message>
    <message>
        <source>잠금까지 시간</source>
        <translation>Lock after</translation>
    </message>
    <message>
        <source>비밀번호 변경</source>
        <translation>Change passcode</translation>
    </message>
    <message>
        <source>비밀번호 제거</source>
        <translation>Remove passcode</translation>
    </message>
    <message>
        <source>실험실</source>
        <translation>Labs</translation>
    </message>
    <message>
        <source>화면 조작 없이 녹음하기(단축어)</source>
        <translation>Record without touching the screen (shortcut)</translation>
    </message>
    <message>
        <source>정식 업데이트 도입 전 새로운 기능을 테스트하기 위한 설정입니다.</source>
        <translation>Settings for trying new features before they are released.</translation>
    </message>
    <message>
        <source>기타</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>개발자에게 문의하기</source>
        <translation>Contact the developer</translation>
    </message>
    <message>
        <source>개발자</source>
        <translation>Developer</translation>
    </message>
    <message>
        <source>보안 해제</source>
        <translation>Turn off security</translation>
    </message>
    <message>
        <source>앱 잠금을 해제하시겠습니까? 비밀번호 설정은 유지됩니다.</source>
        <translation>Turn off the app lock? Your passcode is kept.</translation>
    </message>
    <message>
        <source>비밀번호를 제거하시겠습니까? 앱 잠금이 해제됩니다.</source>
        <translation>Remove the passcode? The app lock will be turned off.</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SyncSetupView</name>
    <message>
        <source>복사됨</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>경로 복사</source>
        <translation>Copy path</translation>
    </message>
    <message>
        <source>Syncthing에서 이 폴더 전체를 다른 컴퓨터와 공유하세요. 녹음 파일과 메모가 함께 옮겨집니다.
앱 잠금, 비밀번호, 알림, 재생 속도는 컴퓨터마다 따로 유지됩니다.</source>
        <translation>Share this whole folder with your other computers in Syncthing. Recordings and memos travel together.
App lock, passcode, notifications and playback speed stay separate on each computer.</translation>
    </message>
    <message>
        <source>이 컴퓨터에서 Syncthing이 실행 중이 아닙니다.</source>
        <translation>Syncthing is not running on this computer.</translation>
    </message>
    <message>
        <source>Syncthing이 실행 중이지만 이 폴더는 아직 공유되지 않았습니다.</source>
        <translation>Syncthing is running, but this folder is not shared yet.</translation>
    </message>
    <message>
        <source>이 폴더는 Syncthing 폴더이지만 아직 다른 기기와 공유되지 않았습니다.</source>
        <translation>This folder is a Syncthing folder but is not shared with another device yet.</translation>
    </message>
    <message numerus="yes">
        <source>이 폴더는 Syncthing에서 기기 %n대와 공유되고 있습니다.</source>
        <translation>
            <numerusform>This folder is shared with %n device in Syncthing.</numerusform>
            <numerusform>This folder is shared with %n devices in Syncthing.</numerusform>
        </translation>
    </message>
    <message>
        <source>Syncthing 상태를 확인하는 중…</source>
        <translation>Checking Syncthing…</translation>
    </message>
    <message>
        <source>다른 컴퓨터와 동기화</source>
        <translation>Sync with other computers</translation>
    </message>
    <message>
        <source>완료</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>보관함 폴더</source>
        <translation>Archive folder</translation>
    </message>
</context>
</TS>
