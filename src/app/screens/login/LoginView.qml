import QtQuick
import QtQuick.Controls
import Vorta
import Vorta.App

// The login page: background, application bar and the form. Submitting, switching the mode and
// the reset link are forwarded to the controller; its error dialog comes from the controller.
Page {
    id: page
    objectName: "loginView"

    property QtObject controller: Router.controller("/login")

    background: Image {
        source: Assets.url("assets/images/login/login.png")
        fillMode: Image.PreserveAspectCrop
        // Decoded at the size it is shown (the window's, at the screen's pixel ratio), not at the
        // picture's own: a quarter of the memory, and no scaling at every frame.
        sourceSize: Qt.size(Math.max(width, 400), Math.max(height, 740))
    }

    SysAppBar {
        id: bar
        title: page.controller && page.controller.isRegister ? I18n.text("login_register_title")
                                                             : I18n.text("login_title")
    }

    LoginScreen {
        id: form
        anchors.horizontalCenter: parent.horizontalCenter
        y: 196
        width: parent.width - 48
        loading: page.controller ? page.controller.isLoading : false
        registering: page.controller ? page.controller.isRegister : false
        resetAddress: page.controller ? page.controller.resetAddress : ""
        onSubmitted: (email, password) => page.controller.submit(email, password)
        onModeSwitched: page.controller.toggleMode()
        onResetRequested: page.controller.openPasswordReset()
    }

    // Without a keyring nothing is written to disk: say so before the user signs in.
    Label {
        objectName: "credentialsNote"
        visible: page.controller ? !page.controller.credentialsRemembered : false
        anchors.top: form.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: form.width
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: Qt.rgba(1, 1, 1, 0.86)
        font.pixelSize: 12
        text: I18n.text("login_no_keyring")
    }
}
