import QtQuick
import QtQuick.Controls
import Vorta
import Vorta.App

// The first screen: the start-up picture, and in its lower part the progress indicator with the
// current step. Its dialogs (update offer, retry) come from the controller.
Page {
    id: page
    objectName: "welcomeView"

    property QtObject controller: Router.controller("/welcome")

    // The picture is decoded off the main thread, so the first frame does not wait for it; until it
    // is there, a gradient of its own colours stands in.
    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#4867aa" }
            GradientStop { position: 1.0; color: "#377a99" }
        }

        Image {
            anchors.fill: parent
            source: Assets.url("assets/images/main/qidong.png")
            fillMode: Image.PreserveAspectCrop
            // Decoded at the size it is shown (the window's, at the screen's pixel ratio), not at
            // the picture's own: a quarter of the memory, and no scaling at every frame.
            sourceSize: Qt.size(Math.max(width, 400), Math.max(height, 740))
            asynchronous: true
            cache: false  // shown once per run: freed with the screen
        }
    }

    SysAppBar {
        id: bar
        title: I18n.text("welcome_title")
    }

    // The home screen's background, decoded off the main thread while this screen waits for the
    // service: the home screen finds it in the image cache instead of decoding it before its
    // first frame. The request matches the home background's (picture, fill mode, size).
    Image {
        visible: false
        asynchronous: true
        source: Assets.url("assets/images/main/main.png")
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(400, 740)
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 150
        spacing: 18
        width: parent.width - 48

        Item {
            // Keeps the text in place when the indicator goes.
            width: parent.width
            height: 40
            Spinner {
                objectName: "welcomeLoading"
                anchors.centerIn: parent
                width: 36
                height: 36
                running: page.controller ? page.controller.isLoading : false
            }
        }

        Label {
            objectName: "welcomeStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.controller ? page.controller.statusText : ""
            color: "white"
            font.pointSize: 16
            font.weight: Font.DemiBold
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.18)
        }
    }
}
