import QtQuick

// Small line icons drawn on the spot, so they stay sharp at any scale and take the bar's colour:
// "back", "refresh", "exit" (switch account) and "info".
Canvas {
    id: icon

    property string name
    property color color: "white"

    implicitWidth: 22
    implicitHeight: 22
    antialiasing: true

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height) / 24
        ctx.scale(s, s)
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        switch (icon.name) {
        case "back":
            ctx.moveTo(15, 5); ctx.lineTo(8, 12); ctx.lineTo(15, 19)
            ctx.stroke()
            break
        case "refresh":
            ctx.arc(12, 12, 7.5, -Math.PI * 0.35, Math.PI * 1.45, false)
            ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(17.2, 2.8); ctx.lineTo(17.6, 7.4); ctx.lineTo(13, 7.6)
            ctx.stroke()
            break
        case "exit":
            ctx.moveTo(10, 4); ctx.lineTo(5.5, 4); ctx.lineTo(5.5, 20); ctx.lineTo(10, 20)
            ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(10, 12); ctx.lineTo(20, 12)
            ctx.moveTo(16.5, 8.5); ctx.lineTo(20, 12); ctx.lineTo(16.5, 15.5)
            ctx.stroke()
            break
        case "info":
            ctx.arc(12, 12, 8.5, 0, Math.PI * 2, false)
            ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(12, 11); ctx.lineTo(12, 16.5)
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(12, 7.6, 1.2, 0, Math.PI * 2, false)
            ctx.fill()
            break
        }
    }
}
