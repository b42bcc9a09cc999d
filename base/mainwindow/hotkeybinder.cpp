#include "hotkeybinder.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <bg/log.h>

namespace {

// Hot-key ids are per thread on Windows (0x0000-0xBFFF for a program); every binder of the
// process draws from one range so that two of them never share one.
int nextHotKeyId()
{
    static int next = 0x2000;
    if (next >= 0xBFFF)
        next = 0x2000;
    return next++;
}

} // namespace

HotKeyBinder::HotKeyBinder(platform::Desktop* desktop, QObject* parent, int pollMs)
    : QObject(parent)
    , m_desktop(desktop)
{
    // Where the desktop tells when another window comes to the front, the front is looked at
    // then; elsewhere it is looked at a few times a second while there is something to
    // register.
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &HotKeyBinder::refresh);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HotKeyBinder::refresh);
    }
}

HotKeyBinder::~HotKeyBinder()
{
    stopWatching();
    for (Binding& binding : m_bindings)
        releaseBinding(binding);
}

void HotKeyBinder::startWatching()
{
    if (m_watch || m_poll.isActive())
        return;
    m_watched = &desktop();
    m_watch = m_watched->watchWindowChanges(&HotKeyBinder::onWindowChange, this);
    if (!m_watch) {
        m_watched = nullptr;
        m_poll.start();
    }
}

void HotKeyBinder::stopWatching()
{
    m_poll.stop();
    if (m_watch && m_watched)
        m_watched->unwatchWindowChanges(m_watch);
    m_watch = 0;
    m_watched = nullptr;
}

void HotKeyBinder::onWindowChange(platform::Handle, platform::WindowChange change, void* context)
{
    if (change == platform::WindowChange::Foreground)
        static_cast<HotKeyBinder*>(context)->refresh();
}

platform::Desktop& HotKeyBinder::desktop() const
{
    return m_desktop ? *m_desktop : platform::desktop();
}

bool HotKeyBinder::toNative(const QKeySequence& keys, std::uint32_t* modifiers,
                            std::uint32_t* virtualKey)
{
    if (keys.count() != 1)
        return false;
    const int combined = keys[0];
    const int key = combined & ~int(Qt::KeyboardModifierMask);
    const int qtModifiers = combined & int(Qt::KeyboardModifierMask);
    std::uint32_t mods = 0;
    if (qtModifiers & Qt::AltModifier)
        mods |= platform::MOD_ALT;
    if (qtModifiers & Qt::ControlModifier)
        mods |= platform::MOD_CONTROL;
    if (qtModifiers & Qt::ShiftModifier)
        mods |= platform::MOD_SHIFT;
    if (qtModifiers & Qt::MetaModifier)
        mods |= platform::MOD_WIN;

    std::uint32_t vk = 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = 'A' + std::uint32_t(key - Qt::Key_A);
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = '0' + std::uint32_t(key - Qt::Key_0);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + std::uint32_t(key - Qt::Key_F1);
    else {
        switch (key) {
        case Qt::Key_Tab:
            vk = platform::VK_TAB;
            break;
        case Qt::Key_Backtab: // what Qt makes of Shift+Tab
            vk = platform::VK_TAB;
            mods |= platform::MOD_SHIFT;
            break;
        case Qt::Key_Space:
            vk = 0x20;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            vk = platform::VK_RETURN;
            break;
        case Qt::Key_Escape:
            vk = 0x1B;
            break;
        case Qt::Key_Backspace:
            vk = 0x08;
            break;
        case Qt::Key_PageUp:
            vk = 0x21;
            break;
        case Qt::Key_PageDown:
            vk = 0x22;
            break;
        case Qt::Key_End:
            vk = 0x23;
            break;
        case Qt::Key_Home:
            vk = 0x24;
            break;
        case Qt::Key_Left:
            vk = 0x25;
            break;
        case Qt::Key_Up:
            vk = 0x26;
            break;
        case Qt::Key_Right:
            vk = 0x27;
            break;
        case Qt::Key_Down:
            vk = 0x28;
            break;
        case Qt::Key_Delete:
            vk = 0x2E;
            break;
        default:
            return false;
        }
    }
    // A plain or shifted key would be taken from whatever the user types into.
    const bool functionKey = vk >= 0x70 && vk <= 0x87;
    if (!functionKey && !(mods & (platform::MOD_ALT | platform::MOD_CONTROL | platform::MOD_WIN)))
        return false;
    if (modifiers)
        *modifiers = mods;
    if (virtualKey)
        *virtualKey = vk;
    return true;
}

int HotKeyBinder::bind(const QKeySequence& keys, std::function<void()> action)
{
    Binding binding;
    if (!toNative(keys, &binding.modifiers, &binding.virtualKey))
        return 0;
    binding.keys = keys;
    binding.action = std::move(action);
    binding.hotKeyId = nextHotKeyId();
    const int id = m_nextBinding++;
    Binding& stored = m_bindings.insert(id, std::move(binding)).value();
    if (m_active)
        registerBinding(stored);
    startWatching();
    // The first binding learns at once whether the program is in front.
    if (m_bindings.size() == 1)
        refresh();
    return id;
}

bool HotKeyBinder::rebind(int binding, const QKeySequence& keys)
{
    auto it = m_bindings.find(binding);
    std::uint32_t modifiers = 0;
    std::uint32_t virtualKey = 0;
    if (it == m_bindings.end() || !toNative(keys, &modifiers, &virtualKey))
        return false;
    releaseBinding(*it);
    it->keys = keys;
    it->modifiers = modifiers;
    it->virtualKey = virtualKey;
    it->reported = false;
    if (m_active)
        registerBinding(*it);
    return true;
}

void HotKeyBinder::unbind(int binding)
{
    auto it = m_bindings.find(binding);
    if (it == m_bindings.end())
        return;
    releaseBinding(*it);
    m_bindings.erase(it);
    if (m_bindings.isEmpty())
        stopWatching();
}

QKeySequence HotKeyBinder::keys(int binding) const
{
    auto it = m_bindings.constFind(binding);
    return it == m_bindings.constEnd() ? QKeySequence() : it->keys;
}

bool HotKeyBinder::isRegistered(int binding) const
{
    auto it = m_bindings.constFind(binding);
    return it != m_bindings.constEnd() && it->registered;
}

bool HotKeyBinder::programIsActive() const
{
    platform::Desktop& d = desktop();
    const platform::Handle front = d.foregroundWindow();
    if (front)
        return d.windowProcessId(front) == std::uint32_t(QCoreApplication::applicationPid());
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return gui && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void HotKeyBinder::refresh()
{
    const bool active = programIsActive();
    if (active == m_active)
        return;
    m_active = active;
    for (Binding& binding : m_bindings) {
        if (active)
            registerBinding(binding);
        else
            releaseBinding(binding);
    }
    emit activeChanged(active);
}

void HotKeyBinder::registerBinding(Binding& binding)
{
    if (binding.registered)
        return;
    const long error = desktop().registerHotKey(binding.hotKeyId, binding.modifiers,
                                                binding.virtualKey, &HotKeyBinder::onHotKey, this);
    if (error == platform::ERROR_SUCCESS) {
        binding.registered = true;
        return;
    }
    if (binding.reported)
        return;
    binding.reported = true;
    const QString keys = binding.keys.toString(QKeySequence::NativeText);
    BG_LOGE("hot key %s not registered: error %ld", qUtf8Printable(keys), error);
    const QString message = error == platform::ERROR_HOTKEY_ALREADY_REGISTERED
                                ? tr("快捷键 %1 已被其他程序占用，请在设置中更换").arg(keys)
                                : tr("快捷键 %1 无法使用，请在设置中更换").arg(keys);
    emit keyTaken(binding.keys, message);
}

void HotKeyBinder::releaseBinding(Binding& binding)
{
    if (!binding.registered)
        return;
    desktop().unregisterHotKey(binding.hotKeyId);
    binding.registered = false;
}

void HotKeyBinder::onHotKey(int id, void* context)
{
    auto* self = static_cast<HotKeyBinder*>(context);
    for (auto it = self->m_bindings.constBegin(); it != self->m_bindings.constEnd(); ++it) {
        if (it->hotKeyId == id && it->registered) {
            // A copy: the action may unbind or rebind itself.
            const std::function<void()> action = it->action;
            if (action)
                action();
            return;
        }
    }
}
