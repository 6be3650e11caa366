/*
 * Checks that DialogController hands a normal dialog to its presenter as exactly one request with
 * a fixed title, and gives back the presenter's answer unchanged. With no presenter set, the call
 * yields no answer. ScriptedPresenter plays the screen's part: it records each request and replies
 * with a preset answer.
 */
#include "app/screens/dialog/dialogcontroller.h"

#include "support/coro.h"

#include <gtest/gtest.h>

using namespace vorta;

namespace {
// Records every request it is shown and returns the answer given at construction, so a test can
// check both directions of the exchange.
class ScriptedPresenter final : public DialogPresenter {
public:
    explicit ScriptedPresenter(std::optional<bool> answer) : m_answer(answer) {}
    QCoro::Task<std::optional<bool>> present(NormalDialogRequest request) override
    {
        requests.push_back(std::move(request));
        co_return m_answer;
    }
    std::vector<NormalDialogRequest> requests;

private:
    std::optional<bool> m_answer;
};
}  // namespace

TEST(NormalDialog, AsksWithTheFixedTitleAndHandsTheAnswerBack)
{
    // Covers confirm (true), cancel (false) and a dismissed dialog (empty). Each case gets a fresh
    // controller and presenter so request counts do not accumulate.
    for (const std::optional<bool> answer : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        DialogController controller;
        auto presenter = std::make_shared<ScriptedPresenter>(answer);
        controller.setPresenter(presenter);
        // The arguments are the cancel label, the message and the confirm label, in that order, as
        // the request fields below show. The title is not passed, and the request carries the
        // fixed notice text instead.
        const auto result = test::run(
            controller.showNormalDialog(QStringLiteral("不更新"), QStringLiteral("有更新"), QStringLiteral("更新")));
        EXPECT_EQ(result, answer);
        ASSERT_EQ(presenter->requests.size(), 1u);
        const NormalDialogRequest &request = presenter->requests.front();
        EXPECT_EQ(request.title, QStringLiteral("提示"));
        EXPECT_EQ(request.cancelLabel, QStringLiteral("不更新"));
        EXPECT_EQ(request.message, QStringLiteral("有更新"));
        EXPECT_EQ(request.confirmLabel, QStringLiteral("更新"));
    }
}

// There is no setPresenter call here, so the result is empty rather than a confirm or a cancel.
TEST(NormalDialog, WithoutAScreenTheQuestionIsDismissed)
{
    DialogController controller;
    EXPECT_EQ(test::run(controller.showNormalDialog(QStringLiteral("取消"), QStringLiteral("x"), QStringLiteral("确认"))),
              std::nullopt);
}
