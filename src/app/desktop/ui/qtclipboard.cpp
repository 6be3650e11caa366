/*
 * Reads and writes text on the system clipboard through QGuiApplication, always in Clipboard mode
 * and never the selection.
 */
#include "app/desktop/ui/qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vorta {

void QtClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

}  // namespace vorta
