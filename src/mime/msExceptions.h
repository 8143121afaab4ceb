// The engine's failures: every exception carries only a message text and derives
// directly from Exception, so a handler can tell the kinds apart by class alone.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // The class name as a user or a log sees it ("EMessageParserError").
    virtual const char* ClassName() const { return "Exception"; }

private:
    std::string message_;
};

#define BRISKO_EXCEPTION_CLASS(Name)                                        \
    class Name : public Exception {                                         \
    public:                                                                 \
        explicit Name(std::string message) : Exception(std::move(message)) {} \
        const char* ClassName() const override { return #Name; }            \
    }

BRISKO_EXCEPTION_CLASS(EmsError);
BRISKO_EXCEPTION_CLASS(EmsServerError);
BRISKO_EXCEPTION_CLASS(EMessageError);
BRISKO_EXCEPTION_CLASS(EMessageParserError);
// The runtime's input/output error: invalid characters in base64 or uuencoded text.
BRISKO_EXCEPTION_CLASS(EInOutError);
// A file that cannot be opened or created.
BRISKO_EXCEPTION_CLASS(EFOpenError);
BRISKO_EXCEPTION_CLASS(EFCreateError);
BRISKO_EXCEPTION_CLASS(EWriteError);
BRISKO_EXCEPTION_CLASS(EOutOfResources);
// A text that should be a number and is not.
BRISKO_EXCEPTION_CLASS(EConvertError);

#undef BRISKO_EXCEPTION_CLASS

class EmsTimedOutError : public Exception {
public:
    EmsTimedOutError() : Exception("Operation timed out") {}
    const char* ClassName() const override { return "EmsTimedOutError"; }
};

class EmsCanceledError : public Exception {
public:
    EmsCanceledError() : Exception("Operation has been canceled") {}
    const char* ClassName() const override { return "EmsCanceledError"; }
};
