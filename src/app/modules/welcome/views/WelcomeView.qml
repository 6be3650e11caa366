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

    background: Image {
        source: Assets.url("assets/images/main/qidong.png")
        fillMode: Image.PreserveAspectCrop
    }

    SysAppBar {
        id: bar
        title: "启动"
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
