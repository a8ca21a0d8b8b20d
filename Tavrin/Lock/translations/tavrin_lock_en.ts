<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>AuthenticationView</name>
    <message>
        <source>잠금 화면</source>
        <translation>Lock screen</translation>
    </message>
    <message>
        <source>앱이 일시적으로 잠김</source>
        <translation>App temporarily locked</translation>
    </message>
    <message>
        <source>비밀번호 입력</source>
        <translation>Enter passcode</translation>
    </message>
    <message>
        <source>인증 필요</source>
        <translation>Authentication required</translation>
    </message>
    <message>
        <source>키체인에 저장된 비밀번호가 없어 잠금을 해제할 수 없습니다. 앱을 종료한 뒤 %1 파일에서 security_enabled를 false로 바꾸고 다시 열어 설정에서 비밀번호를 새로 설정하세요.</source>
        <translation>No passcode is stored in the keychain, so the app cannot be unlocked. Quit the app, set security_enabled to false in %1, open it again and set a new passcode in Settings.</translation>
    </message>
    <message numerus="yes">
        <source>%n초 후에 다시 시도하세요.</source>
        <translation>
            <numerusform>Try again in %n second.</numerusform>
            <numerusform>Try again in %n seconds.</numerusform>
        </translation>
    </message>
    <message>
        <source>현재 비밀번호를 입력해주세요</source>
        <translation>Enter your current passcode</translation>
    </message>
    <message>
        <source>확인 중…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>잘못된 비밀번호입니다</source>
        <translation>Wrong passcode</translation>
    </message>
    <message>
        <source>키체인이 잠겨 있어 비밀번호를 확인할 수 없습니다. 키링의 잠금을 해제한 뒤 다시 시도하세요.</source>
        <translation>The keychain is locked, so the passcode cannot be checked. Unlock your keyring and try again.</translation>
    </message>
    <message>
        <source>저장된 비밀번호 없음</source>
        <translation>No stored passcode</translation>
    </message>
    <message>
        <source>키체인에 연결할 수 없어 비밀번호를 확인할 수 없습니다. 잠시 후 다시 시도하세요.</source>
        <translation>The keychain cannot be reached, so the passcode cannot be checked. Try again in a moment.</translation>
    </message>
    <message>
        <source>앱 잠금을 해제하려면 비밀번호를 입력하세요</source>
        <translation>Enter your passcode to unlock the app</translation>
    </message>
</context>
<context>
    <name>NumericPadView</name>
    <message>
        <source>지문 사용을 위해 설정이 필요합니다</source>
        <translation>Set up a fingerprint to use it</translation>
    </message>
    <message>
        <source>지문으로 잠금 해제</source>
        <translation>Unlock with fingerprint</translation>
    </message>
    <message>
        <source>지문 설정 열기</source>
        <translation>Open fingerprint settings</translation>
    </message>
    <message>
        <source>지우기</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>PasscodeDotsView</name>
    <message>
        <source>%1자리 중 %2자리 입력됨</source>
        <translation>%2 of %1 digits entered</translation>
    </message>
</context>
<context>
    <name>PasscodeSetupView</name>
    <message>
        <source>비밀번호 입력</source>
        <translation>Enter passcode</translation>
    </message>
    <message>
        <source>비밀번호 확인</source>
        <translation>Confirm passcode</translation>
    </message>
    <message>
        <source>6자리 비밀번호를 입력해주세요</source>
        <translation>Enter a 6-digit passcode</translation>
    </message>
    <message>
        <source>비밀번호를 한번 더 입력해주세요</source>
        <translation>Enter the passcode once more</translation>
    </message>
    <message>
        <source>완료</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>다음</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>비밀번호는 6자리여야 합니다.</source>
        <translation>The passcode must have 6 digits.</translation>
    </message>
    <message>
        <source>비밀번호가 일치하지 않습니다.</source>
        <translation>The passcodes do not match.</translation>
    </message>
    <message>
        <source>비밀번호 저장에 실패했습니다.</source>
        <translation>The passcode could not be saved.</translation>
    </message>
    <message>
        <source>비밀번호 설정</source>
        <translation>Set passcode</translation>
    </message>
    <message>
        <source>비밀번호는 로컬 키체인에 안전하게 저장되며, 복구할 수 없습니다</source>
        <translation>The passcode is kept safely in the local keychain and cannot be recovered</translation>
    </message>
    <message>
        <source>이전</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>비밀번호 설정 완료</source>
        <translation>Passcode set</translation>
    </message>
    <message>
        <source>앱이 잠금 상태이면 설정한 비밀번호로 접근할 수 있습니다.</source>
        <translation>Use this passcode to open the locked app.</translation>
    </message>
    <message>
        <source>중요한 녹음 파일과 녹음 목록이 안전하게 보호됩니다.</source>
        <translation>Your recordings and their list are kept safe.</translation>
    </message>
    <message>
        <source>비밀번호는 로컬 키체인에 안전하게 저장되며
분실 시 복구할 수 없으니 주의하세요.</source>
        <translation>The passcode is kept safely in the local keychain
and cannot be recovered if you forget it.</translation>
    </message>
</context>
<context>
    <name>RelockDelay</name>
    <message>
        <source>즉시</source>
        <translation>Immediately</translation>
    </message>
    <message>
        <source>1분 후</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>5분 후</source>
        <translation>5 min</translation>
    </message>
    <message>
        <source>15분 후</source>
        <translation>15 min</translation>
    </message>
</context>
<context>
    <name>SecurityModel</name>
    <message>
        <source>앱 잠금을 해제하려면 인증이 필요합니다.</source>
        <translation>Authenticate to unlock the app.</translation>
    </message>
    <message>
        <source>생체인증을 사용할 수 없습니다.</source>
        <translation>Biometrics are not available.</translation>
    </message>
    <message>
        <source>지문</source>
        <translation>Fingerprint</translation>
    </message>
    <message>
        <source>생체인증 불가</source>
        <translation>No biometrics</translation>
    </message>
    <message>
        <source>인증에 실패했습니다.</source>
        <translation>Authentication failed.</translation>
    </message>
    <message>
        <source>인증이 취소됨</source>
        <translation>Authentication cancelled</translation>
    </message>
    <message>
        <source>너무 많은 시도로 생체인증이 잠겼습니다</source>
        <translation>Biometrics locked after too many attempts</translation>
    </message>
    <message>
        <source>기기에 생체인증이 등록되지 않았습니다</source>
        <translation>No biometrics enrolled on this computer</translation>
    </message>
    <message>
        <source>생체인증을 사용할 수 없습니다</source>
        <translation>Biometrics are not available</translation>
    </message>
    <message>
        <source>비밀번호 인증을 선택하세요</source>
        <translation>Use your passcode instead</translation>
    </message>
</context>
</TS>
