import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The client's one modal question: a title, a plain text and two buttons, cancel then confirm.
// A click beside it or Escape dismisses it.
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

    title: "提示"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 48, 360) : 320

    contentItem: Label {
        objectName: "dialogMessage"
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        visible: text.length > 0
    }

    footer: RowLayout {
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancelButton"
            flat: true
            text: dialog.cancelLabel
            onClicked: dialog.finish(0)
        }
        Button {
            objectName: "confirmButton"
            flat: true
            text: dialog.confirmLabel
            Layout.rightMargin: 8
            onClicked: dialog.finish(1)
        }
    }

    onClosed: answered(_answer)
}
