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
    }

    SysAppBar {
        id: bar
        title: page.controller && page.controller.isRegister ? "注册" : "登录"
    }

    LoginScreen {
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
}
