/*
 * Drives DialogController through a real QmlDialogPresenter in a shown QQuickWindow and answers
 * its dialogs with simulated mouse and key input. Dialogs are found as window children that have
 * an answered(int) signal, in child order, and their parts are looked up by objectName. Each
 * showNormalDialog call returns a task, and test::run completes it with the answer as an optional
 * bool. Answered dialogs go away by deferred deletion, which waitForDialogs forces because no
 * event loop runs between steps.
 */
#include "app/screens/dialog/dialogcontroller.h"
#include "app/desktop/ui/qmldialogpresenter.h"

#include "support/coro.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace vorta;

namespace {

class NormalDialogOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(400, 600);
        window.show();
        // Simulated input needs an exposed window, so SetUp stops the test if the window never
        // appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        controller.setPresenter(std::make_shared<QmlDialogPresenter>(&engine, &window));
    }

    // The dialogs in the window, oldest first.
    QList<QObject *> dialogs() const
    {
        QList<QObject *> found;
        for (QObject *child : window.children()) {
            // Dialogs are recognised by this signal alone, so any window child declaring
            // answered(int) is counted.
            if (child->metaObject()->indexOfSignal("answered(int)") >= 0)
                found << child;
        }
        return found;
    }

    // Answered dialogs are deleted later. The tests run no outer event loop, so deferred deletions
    // are asked for explicitly.
    bool waitForDialogs(qsizetype count)
    {
        return test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialogs().size() == count;
        });
    }

    QObject *waitForDialog(qsizetype count)
    {
        QObject *dialog = nullptr;
        test::waitUntil([&] {
            const auto all = dialogs();
            // Waits until the count-th dialog exists and reports opened, so clicks are not sent
            // while it is still opening. The function returns null if that never happens before
            // the wait times out.
            if (all.size() < count || !all[count - 1]->property("opened").toBool())
                return false;
            dialog = all[count - 1];
            return true;
        });
        return dialog;
    }

    static QQuickItem *part(QObject *dialog, const char *objectName)
    {
        auto *footer = dialog->property("footer").value<QQuickItem *>();
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        // The content item is searched first, so if a name exists in both places the content's
        // item is returned.
        if (content) {
            if (auto *found = content->findChild<QQuickItem *>(QLatin1String(objectName)))
                return found;
        }
        return footer ? footer->findChild<QQuickItem *>(QLatin1String(objectName)) : nullptr;
    }

    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        // The click goes to the window at the item's centre in scene coordinates. Whatever lies on
        // top at that point receives it, which the stacking test relies on.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    QQmlEngine engine;
    QQuickWindow window;
    DialogController controller;
};

}  // namespace

TEST_F(NormalDialogOnScreen, AnswersFollowTheButtonOrBarrierClicked)
{
    struct Case {
        const char *action;
        std::optional<bool> answer;
    };
    // The barrier click near the window corner and Escape both answer with no value. Enter answers
    // like the confirm button.
    const Case cases[] = {
        {"cancelButton", false},
        {"confirmButton", true},
        {"barrier", std::nullopt},
        {"escape", std::nullopt},
        {"enter", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        auto task = controller.showNormalDialog(QStringLiteral("取消"), QStringLiteral("出错了"), QStringLiteral("确认"));
        QObject *dialog = waitForDialog(1);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("提示"));
        EXPECT_EQ(part(dialog, "dialogMessage")->property("text").toString(), QStringLiteral("出错了"));

        const QString action = QLatin1String(c.action);
        if (action == QLatin1String("barrier"))
            QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(4, 4));
        else if (action == QLatin1String("escape"))
            QTest::keyClick(&window, Qt::Key_Escape);
        else if (action == QLatin1String("enter"))
            QTest::keyClick(&window, Qt::Key_Return);
        else
            click(part(dialog, c.action));

        // Each iteration must end with zero dialogs, so the next iteration's waitForDialog(1)
        // finds its own dialog and not a leftover one.
        EXPECT_EQ(test::run(std::move(task), std::chrono::seconds(5)), c.answer);
        EXPECT_TRUE(waitForDialogs(0)) << "the answered dialog goes away";
    }
}

TEST_F(NormalDialogOnScreen, ButtonsComeCancelThenConfirmAndAnEmptyTextShowsNothingElse)
{
    auto task = controller.showNormalDialog(QStringLiteral("不更新"), QString(), QStringLiteral("更新"));
    QObject *dialog = waitForDialog(1);
    ASSERT_NE(dialog, nullptr);
    QQuickItem *cancel = part(dialog, "cancelButton");
    QQuickItem *confirm = part(dialog, "confirmButton");
    ASSERT_TRUE(cancel && confirm);
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("不更新"));
    EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("更新"));
    // Compares the scene x of the two left edges: cancel must lie to the left of confirm.
    EXPECT_LT(cancel->mapToScene({}).x(), confirm->mapToScene({}).x());
    // An empty message leaves its label hidden.
    EXPECT_FALSE(part(dialog, "dialogMessage")->isVisible());
    click(confirm);
    EXPECT_EQ(test::run(std::move(task), std::chrono::seconds(5)), std::optional<bool>(true));
}

TEST_F(NormalDialogOnScreen, SecondCallStacksOnTopOfTheFirst)
{
    auto first = controller.showNormalDialog(QStringLiteral("取消"), QStringLiteral("first"), QStringLiteral("确认"));
    ASSERT_NE(waitForDialog(1), nullptr);
    auto second = controller.showNormalDialog(QStringLiteral("取消"), QStringLiteral("second"), QStringLiteral("确认"));
    QObject *top = waitForDialog(2);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(part(top, "dialogMessage")->property("text").toString(), QStringLiteral("second"));

    // A click on the confirm button's spot reaches the dialog on top only.
    click(part(top, "confirmButton"));
    EXPECT_EQ(test::run(std::move(second), std::chrono::seconds(5)), std::optional<bool>(true));
    // Only the first dialog remains, so it is now the first child found.
    ASSERT_TRUE(waitForDialogs(1));

    QObject *bottom = dialogs().constFirst();
    EXPECT_EQ(part(bottom, "dialogMessage")->property("text").toString(), QStringLiteral("first"));
    click(part(bottom, "cancelButton"));
    EXPECT_EQ(test::run(std::move(first), std::chrono::seconds(5)), std::optional<bool>(false));
}
