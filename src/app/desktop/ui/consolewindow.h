#pragma once
// The console: a small window with the line logger's lines, newest at the bottom.

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace vorta {

class ConsoleWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 2000;

    explicit ConsoleWindow(QWidget *parent = nullptr);

    void setLines(const QStringList &lines);
    void appendLine(const QString &line);
    QString text() const;

signals:
    // The user closed the window (it is only hidden).
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPlainTextEdit *m_view;
};

}  // namespace vorta
