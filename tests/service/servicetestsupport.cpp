#include "servicetestsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "localvendorservice.h"

QString vendortest::config(const LocalVendorService& service, bool withSalt, bool withKeys,
                           const QString& productionHost)
{
    QString text = QStringLiteral("[vendor]\nproduction_host=%1\n").arg(productionHost);
    if (withSalt)
        text += QStringLiteral("sign_salt=%1\n").arg(QString::fromLatin1(Salt));
    if (withKeys) {
        text += QStringLiteral("cipher_key_production=%1\ncipher_key_test=%2\n")
                    .arg(QString::fromLatin1(ProductionKey), QString::fromLatin1(TestKey));
    }
    text += QStringLiteral("[about]\ncopyright_en=Copyright (c) Vendor & Co.\n"
                           "copyright_cn=<b>厂商</b> 版权所有\n"
                           "user_agreement_url=https://www.example.invalid/agreement?a=1&b=2\n");
    text += QStringLiteral("[net]\nca_file=%1\n").arg(service.caFile());
    return text;
}

BridgeSpy::BridgeSpy(std::vector<const char*> names)
    : m_names(std::move(names))
{
    m_record.function = &BridgeSpy::onSignal;
    m_record.context = this;
    for (const char* name : m_names)
        bg::CD->values->subscribe(name, &m_record);
}

BridgeSpy::~BridgeSpy()
{
    for (const char* name : m_names)
        bg::CD->values->unsubscribe(name, &m_record);
}

QStringList BridgeSpy::texts(const char* signal) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    for (const auto& [name, value] : m_seen) {
        if (name == signal)
            out << QString::fromStdString(value.toStdString());
    }
    return out;
}

void BridgeSpy::onSignal(const char* signal, const bg::Value& value, bg::SignalCallback* record)
{
    auto* self = static_cast<BridgeSpy*>(record->context);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_seen.emplace_back(signal, value);
}

ModalCatcher::ModalCatcher(QString press)
    : m_press(std::move(press))
{
    connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::poll);
    m_timer.start(10);
}

void ModalCatcher::poll()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            Seen seen;
            seen.className = QStringLiteral("QMessageBox");
            seen.objectName = box->objectName();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.modal = box->isModal();
            seen.parent = box->parentWidget();
            QAbstractButton* press = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                seen.buttons << button->text();
                if (button->text() == m_press)
                    press = button;
            }
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text();
            if (box->escapeButton())
                seen.escapeButton = box->escapeButton()->text();
            m_seen << seen;
            if (press)
                press->click();
            else
                box->reject();
            return;
        }
        if (auto* input = qobject_cast<QInputDialog*>(widget)) {
            Seen seen;
            seen.className = QStringLiteral("QInputDialog");
            seen.objectName = input->objectName();
            seen.title = input->windowTitle();
            seen.text = input->labelText();
            seen.value = input->textValue();
            seen.size = input->size();
            seen.modal = input->isModal();
            seen.parent = input->parentWidget();
            seen.buttons = (input->options() & QInputDialog::NoButtons) ? QStringList()
                                                                        : QStringList{"buttons"};
            m_seen << seen;
            input->reject();
            return;
        }
    }
}

UrlRecorder::UrlRecorder(QStringList schemes)
    : m_schemes(std::move(schemes))
{
    for (const QString& scheme : qAsConst(m_schemes))
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const QString& scheme : qAsConst(m_schemes))
        QDesktopServices::unsetUrlHandler(scheme);
}
