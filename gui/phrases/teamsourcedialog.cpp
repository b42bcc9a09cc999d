#include "teamsourcedialog.h"
#include "ui_teamsourcedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>

TeamSourceDialog::TeamSourceDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::TeamSourceDialog)
{
    m_ui->setupUi(this);
    m_stop = m_ui->buttonBox->addButton(tr("不再使用"), QDialogButtonBox::DestructiveRole);
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &TeamSourceDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &TeamSourceDialog::reject);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_stopped = true;
        QDialog::accept();
    });
    connect(m_ui->radioButton_file, &QRadioButton::toggled, this, &TeamSourceDialog::syncKind);
    connect(m_ui->lineEdit_url, &QLineEdit::editingFinished, this,
            &TeamSourceDialog::takeLoginOutOfUrl);
    connect(m_ui->pushButton_browse, &QPushButton::clicked, this, [this] {
        const QString current = m_ui->lineEdit_path->text();
        const QString path = QFileDialog::getOpenFileName(
            this, tr("选择团队话术文件"),
            current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath(),
            tr("话术文件 (*.json *.csv)"));
        if (!path.isEmpty())
            m_ui->lineEdit_path->setText(QDir::toNativeSeparators(path));
    });
    syncKind();
}

TeamSourceDialog::~TeamSourceDialog()
{
    delete m_ui;
}

void TeamSourceDialog::setSource(const TeamSource& source)
{
    m_stopped = false;
    m_stop->setVisible(!source.isEmpty());
    m_ui->radioButton_server->setChecked(source.isServer());
    m_ui->radioButton_file->setChecked(!source.isServer());
    m_ui->lineEdit_path->setText(
        source.kind == TeamSource::File ? QDir::toNativeSeparators(source.location) : QString());
    m_ui->lineEdit_url->setText(source.isServer() ? source.location : QString());
    m_ui->lineEdit_user->setText(source.user);
    m_ui->lineEdit_password->setText(source.password);
    m_ui->label_hint->clear();
    syncKind();
}

TeamSource TeamSourceDialog::source() const
{
    if (m_stopped)
        return TeamSource();
    if (m_ui->radioButton_server->isChecked())
        return TeamSource::server(m_ui->lineEdit_url->text().trimmed(), m_ui->lineEdit_user->text(),
                                  m_ui->lineEdit_password->text());
    return TeamSource::file(QDir::fromNativeSeparators(m_ui->lineEdit_path->text().trimmed()));
}

QString TeamSourceDialog::hint() const
{
    return m_ui->label_hint->text();
}

void TeamSourceDialog::syncKind()
{
    const bool server = m_ui->radioButton_server->isChecked();
    m_ui->lineEdit_path->setEnabled(!server);
    m_ui->pushButton_browse->setEnabled(!server);
    for (QWidget* field :
         {static_cast<QWidget*>(m_ui->lineEdit_url), static_cast<QWidget*>(m_ui->lineEdit_user),
          static_cast<QWidget*>(m_ui->lineEdit_password)})
        field->setEnabled(server);
}

void TeamSourceDialog::takeLoginOutOfUrl()
{
    // A pasted "https://user:password@host/..." keeps its login out of the saved address.
    QUrl url(m_ui->lineEdit_url->text().trimmed());
    if (!url.isValid() || url.userInfo().isEmpty())
        return;
    if (!url.userName().isEmpty())
        m_ui->lineEdit_user->setText(url.userName());
    if (!url.password().isEmpty())
        m_ui->lineEdit_password->setText(url.password());
    url.setUserInfo(QString());
    m_ui->lineEdit_url->setText(url.toString());
}

void TeamSourceDialog::accept()
{
    if (m_ui->radioButton_server->isChecked()) {
        takeLoginOutOfUrl();
        const QString why = TeamSource::checkUrl(m_ui->lineEdit_url->text());
        if (!why.isEmpty()) {
            m_ui->label_hint->setText(why);
            return;
        }
    } else if (m_ui->lineEdit_path->text().trimmed().isEmpty()) {
        m_ui->label_hint->setText(tr("请选择团队话术文件"));
        return;
    }
    m_stopped = false;
    QDialog::accept();
}
