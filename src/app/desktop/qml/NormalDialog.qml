import QtQuick
import QtQuick.Controls
import Vorta

// The client's one modal question: a title, a plain text and two buttons, cancel then confirm, on
// the screens' frosted panel. Enter confirms; a click beside it or Escape dismisses it.
Dialog {
    id: dialog

    property string message
    property string cancelLabel
    property string confirmLabel
    // 1: confirm, 0: cancel, -1: dismissed. Emitted once, when the dialog has closed.
    signal answered(int answer)

    property int _answer: -1

    function finish(answer) {
        _answer = answer
        close()
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 48, 352) : 320
    padding: 24
    topPadding: 22
    bottomPadding: 22

    Overlay.modal: Rectangle {
        color: Qt.rgba(0.04, 0.05, 0.16, 0.55)
    }

    // Deep indigo under the same translucent white rim as the screens' panels, so the text stays
    // readable over any background.
    background: Rectangle {
        radius: 18
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0.27, 0.29, 0.62, 0.97) }
            GradientStop { position: 1.0; color: Qt.rgba(0.16, 0.33, 0.45, 0.97) }
        }
        border.color: Qt.rgba(1, 1, 1, 0.24)
        border.width: 1
    }

    header: Label {
        objectName: "dialogTitle"
        text: dialog.title
        visible: text.length > 0
        leftPadding: dialog.leftPadding
        rightPadding: dialog.rightPadding
        topPadding: dialog.topPadding
        color: "white"
        font.pixelSize: 18
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }

    // Holds the keyboard focus even when the text is empty.
    contentItem: Item {
        implicitHeight: dialog.message.length > 0 ? childrenRect.height : 0
        focus: true
        Keys.onReturnPressed: dialog.finish(1)
        Keys.onEnterPressed: dialog.finish(1)

        Label {
            objectName: "dialogMessage"
            width: parent.width
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            visible: text.length > 0
            color: Qt.rgba(1, 1, 1, 0.92)
            font.pixelSize: 15
            lineHeight: 1.15
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + dialog.bottomPadding

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: dialog.rightPadding
            anchors.top: parent.top
            spacing: 10

            PillButton {
                objectName: "cancelButton"
                kind: "glass"
                width: Math.max(96, implicitContentWidth + 32)
                height: 38
                fontSize: 14
                text: dialog.cancelLabel
                onClicked: dialog.finish(0)
            }
            PillButton {
                objectName: "confirmButton"
                kind: "filled"
                width: Math.max(96, implicitContentWidth + 32)
                height: 38
                fontSize: 14
                text: dialog.confirmLabel
                onClicked: dialog.finish(1)
            }
        }
    }

    onClosed: answered(_answer)
}
