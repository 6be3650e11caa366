import QtQuick
import QtQuick.Controls
import Vorta
import Vorta.App

// The login form: e-mail and password, the main button (login or registration by the mode), the
// mode switch and the password-reset link. It keeps the typed texts; switching the mode keeps them.
Rectangle {
    id: form
    objectName: "loginScreen"

    property bool loading: false
    property bool registering: false
    property string resetAddress
    readonly property alias email: emailField.text
    readonly property alias password: passwordField.text

    // The main button: login or registration, decided by the controller from the mode.
    signal submitted(string email, string password)
    signal modeSwitched()
    signal resetRequested()

    implicitHeight: content.implicitHeight + 48
    radius: 18
    color: Qt.rgba(1, 1, 1, 0.14)
    border.color: Qt.rgba(1, 1, 1, 0.24)

    function submit() {
        if (!loading)
            submitted(emailField.text, passwordField.text)
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 8

        // Both buttons share one width, wide enough for the longer text in the current language.
        readonly property real buttonWidth: Math.min(width, Math.max(200, submitButton.implicitContentWidth + 24,
                                                                      modeButton.implicitContentWidth + 24))

        Label {
            text: I18n.text("login_email")
            color: "white"
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        LoginField {
            id: emailField
            objectName: "emailField"
            width: parent.width
            placeholderText: I18n.text("login_email_hint")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onAccepted: passwordField.forceActiveFocus()
        }

        Item { width: 1; height: 6 }

        Label {
            text: I18n.text("login_password")
            color: "white"
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        LoginField {
            id: passwordField
            objectName: "passwordField"
            width: parent.width
            placeholderText: I18n.text("login_password_hint")
            echoMode: TextInput.Password
            passwordCharacter: "•"
            onAccepted: form.submit()
        }

        Item { width: 1; height: 16 }

        PillButton {
            id: submitButton
            objectName: "loginButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: content.buttonWidth
            height: 40
            busy: form.loading
            text: form.registering ? I18n.text("login_register") : I18n.text("login_submit")
            onClicked: form.submit()
        }
        PillButton {
            id: modeButton
            objectName: "modeButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: content.buttonWidth
            height: 40
            kind: "glass"
            text: form.registering ? I18n.text("login_switch_to_login") : I18n.text("login_register")
            onClicked: form.modeSwitched()
        }
        AbstractButton {
            id: forgot
            objectName: "forgotButton"
            anchors.right: parent.right
            implicitWidth: forgotLabel.implicitWidth + 16
            implicitHeight: 32
            hoverEnabled: true
            onClicked: form.resetRequested()
            contentItem: Label {
                id: forgotLabel
                text: I18n.text("login_forgot_password")
                color: forgot.hovered ? "white" : Qt.rgba(1, 1, 1, 0.82)
                font.pixelSize: 13
                font.underline: forgot.hovered
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
