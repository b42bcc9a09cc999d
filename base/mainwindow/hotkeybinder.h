#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

#include <platform/desktop.h>

// The program's global key combinations. Each binding is a key sequence and what it does;
// the binder registers every binding as a hot key of the desktop only while the program is
// the one the user works in, and gives them back as soon as another program is, so that a
// combination never stops working elsewhere because Polyvane runs.
//
// "The program is active" is decided by the desktop's foreground top-level window belonging
// to this process: a messenger window of another process embedded into ours keeps the
// keyboard focus without making Qt think we are active, and the combinations must work
// there. When the desktop cannot tell, Qt's application state decides.
//
// A combination another program holds is reported once per binding and key (keyTaken); it
// is tried again only when the program becomes active again or the binding gets a new key.
// Widget-free; runs on the GUI thread.
class HotKeyBinder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HotKeyBinder)
public:
    // How often the front is looked at where the desktop does not tell its changes.
    static constexpr int DefaultPollMs = 250;

    // `desktop` null means the process-wide platform::desktop(), taken at each use.
    explicit HotKeyBinder(platform::Desktop* desktop = nullptr, QObject* parent = nullptr,
                          int pollMs = DefaultPollMs);
    ~HotKeyBinder() override;

    // The hot-key form of a one-chord sequence: modifiers (platform::MOD_*) and a Windows
    // virtual key. False for what cannot be a global combination: several chords, an
    // unknown key, or a key other than F1-F24 without Ctrl, Alt or Win.
    static bool toNative(const QKeySequence& keys, std::uint32_t* modifiers,
                         std::uint32_t* virtualKey);

    // Adds a binding and returns its id (> 0); 0 when the sequence cannot be a hot key.
    int bind(const QKeySequence& keys, std::function<void()> action);
    // Gives the binding a new sequence; false (the binding unchanged) when it cannot be one.
    bool rebind(int binding, const QKeySequence& keys);
    void unbind(int binding);
    QKeySequence keys(int binding) const;
    // Whether the binding's combination is registered with the desktop now.
    bool isRegistered(int binding) const;
    // Whether the program counted as active at the last check.
    bool isActive() const { return m_active; }

public slots:
    // Looks at which window is in front and registers or releases the combinations.
    void refresh();

signals:
    // A binding's combination could not be registered; `message` says so for the user.
    void keyTaken(const QKeySequence& keys, const QString& message);
    // The program became active (true) or another program did (false).
    void activeChanged(bool active);

private:
    struct Binding
    {
        QKeySequence keys;
        std::uint32_t modifiers = 0;
        std::uint32_t virtualKey = 0;
        std::function<void()> action;
        int hotKeyId = 0; // the id the desktop knows it by
        bool registered = false;
        bool reported = false; // the failure of these keys was told already
    };

    platform::Desktop& desktop() const;
    // Follows the foreground window: told by the desktop where it can, polled elsewhere.
    void startWatching();
    void stopWatching();
    static void onWindowChange(platform::Handle window, platform::WindowChange change,
                               void* context);
    bool programIsActive() const;
    void registerBinding(Binding& binding);
    void releaseBinding(Binding& binding);
    static void onHotKey(int id, void* context);

    platform::Desktop* m_desktop;
    QHash<int, Binding> m_bindings;
    int m_nextBinding = 1;
    bool m_active = false;
    QTimer m_poll;
    platform::Desktop* m_watched = nullptr;
    int m_watch = 0;
};
