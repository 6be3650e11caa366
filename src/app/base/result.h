#pragma once
// Results of operations that can fail. Coroutines return these instead of throwing across co_await.

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace vorta {

struct Error {
    enum class Kind {
        General,       // a plain failure; its text form is "Exception: " + message
        App,           // a failure of an account request (AppException); its text form is the message alone
        Plain,         // a bare text handed on as it is (callers sometimes report plain texts)
    };

    Kind kind = Kind::General;
    QString message;
    std::optional<qint64> code;  // AppException's code, when it has one
    // What a user can make of it (what failed, what to do), from the text table; empty when the
    // message itself is meant for users. The message stays the technical detail for the log.
    QString userText = {};

    static Error general(QString msg) { return Error{Kind::General, std::move(msg), std::nullopt}; }
    static Error app(QString msg, std::optional<qint64> code = std::nullopt) { return Error{Kind::App, std::move(msg), code}; }
    static Error plain(QString msg) { return Error{Kind::Plain, std::move(msg), std::nullopt}; }

    bool isApp() const { return kind == Kind::App; }

    // The same failure with the text a user is shown for it.
    Error said(QString text) const
    {
        Error told = *this;
        told.userText = std::move(text);
        return told;
    }

    // The failure in words, for logs and callers that add their own context.
    QString text() const { return kind == Kind::General ? QStringLiteral("Exception: ") + message : message; }
};

template <typename T>
class Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    T &value() { return std::get<0>(m_v); }
    const T &value() const { return std::get<0>(m_v); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const Error &error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

}  // namespace vorta
