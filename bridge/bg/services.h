#pragma once

#include "global.h"
#include "value.h"

#include <cstdarg>
#include <cstdint>
#include <string>

namespace bg {

// Log levels: a line is written only when the logger's level is at least the line's level.
enum LogLevel : int {
    LevelError = 2,
    LevelWarning = 3,
    LevelInfo = 4,
    LevelDebug = 5,
};

class QZBRIDGE_EXPORT AppInfo
{
public:
    virtual ~AppInfo() = default;
    virtual void setVersion(const char* version) = 0;
    virtual void setBuildDate(const char* date) = 0;
    virtual void setSite(const char* site) = 0;
    virtual std::string version() const = 0;
    virtual std::string buildDate() const = 0;
    virtual std::string site() const = 0;
    // The program's name: the file name of the executable without directory and suffix.
    virtual std::string appName() const = 0;
};

class QZBRIDGE_EXPORT Logger
{
public:
    virtual ~Logger() = default;
    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;
    // Writes one line "<time>[<L>][<tag>] <func> <line>: "<message>"" when level() admits it.
    virtual void write(int level, const char* tag, const char* function, int line,
                       const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 6, 7)))
#endif
        = 0;
    virtual void vwrite(int level, const char* tag, const char* function, int line,
                        const char* format, va_list args) = 0;
};

class QZBRIDGE_EXPORT Utils
{
public:
    virtual ~Utils() = default;
    // Local time formatted with a strftime-style format.
    virtual std::string timeText(const char* format) const = 0;
    // A function name without its qualifiers, padded on the left to at least `width`.
    virtual std::string shortName(const char* function, int width) const = 0;
    virtual std::int64_t nowMicros() const = 0;
    virtual std::string format(const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        = 0;
};

class QZBRIDGE_EXPORT ScopeTimerService
{
public:
    virtual ~ScopeTimerService() = default;
    // begin() gives a token for end(); end() logs the elapsed time under the name at info level.
    virtual std::int64_t begin(const char* name, int line, int flag) = 0;
    virtual std::int64_t end(int line, std::int64_t token) = 0;
};

struct SignalCallback;
using SignalFunction = void (*)(const char* signal, const Value& value, SignalCallback* record);

// A subscription record: the function, the subscriber's context and room for the bridge.
struct SignalCallback
{
    SignalFunction function = nullptr;
    void* context = nullptr;
    std::uintptr_t reserved[5] = {0, 0, 0, 0, 0};
};

class QZBRIDGE_EXPORT NamedValues
{
public:
    virtual ~NamedValues() = default;
    virtual Value get(const char* key, const Value& defaultValue = Value()) const = 0;
    virtual void set(const char* key, const Value& value) = 0;
    // The record must outlive its subscription. Subscribing the same record twice to one
    // signal is refused.
    virtual bool subscribe(const char* signal, SignalCallback* record) = 0;
    virtual bool unsubscribe(const char* signal, SignalCallback* record) = 0;
    // Stores the value as the named value `signal`, then calls every subscriber of that
    // signal on the calling thread, in subscription order. (Not called emit: that word is
    // a Qt keyword macro in every file that includes Qt.)
    virtual void emitSignal(const char* signal, const Value& value) = 0;
};

// Persistent key/value store. Writes and removes join an open transaction that commit()
// makes durable; reads see the uncommitted state of this process.
class QZBRIDGE_EXPORT Store
{
public:
    virtual ~Store() = default;
    virtual bool write(const char* key, const std::string& value) = 0;
    virtual bool read(const char* key, std::string* value) const = 0;
    virtual bool remove(const char* key) = 0;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
};

class QZBRIDGE_EXPORT Crypto
{
public:
    virtual ~Crypto() = default;
    // AES-128-GCM under a 16-character key; the text form is base64(nonce | cipher | tag).
    // Both give an empty text on failure (a wrong key, a changed text, a bad key length).
    virtual std::string encrypt(const std::string& plain, const std::string& key, int flag) = 0;
    virtual std::string decrypt(const std::string& cipher, const std::string& key, int flag) = 0;
    // The same as decrypt(), telling an empty plain text apart from a failure.
    virtual bool tryDecrypt(const std::string& cipher, const std::string& key,
                            std::string* plain) = 0;
    // SHA-256 as 64 lower-case hexadecimal digits.
    virtual std::string digest(const std::string& text) = 0;
};

} // namespace bg
