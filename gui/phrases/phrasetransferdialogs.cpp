#include "phrasetransferdialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include "base/phrases/datamgr.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/phrasetransfer.h"

namespace {

const QString FileFilter = QStringLiteral("话术文件 (*.json *.csv);;JSON (*.json);;CSV (*.csv)");

QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void notice(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("提示"), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

void PhraseTransferDialogs::exportLibrary(QWidget* parent, DataMgr& data)
{
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("导出话术"), startFolder() + QStringLiteral("/话术.json"),
        QStringLiteral("JSON (*.json);;CSV (*.csv)"), &filter);
    if (path.isEmpty())
        return;
    // A name typed without its extension takes the one of the chosen type.
    if (PhraseExchange::formatOf(path) == PhraseExchange::UnknownFormat)
        path += filter.startsWith(QLatin1String("CSV")) ? QStringLiteral(".csv")
                                                        : QStringLiteral(".json");
    QString error;
    PhraseTransfer transfer(data);
    if (!transfer.exportTo(path, &error)) {
        notice(parent, QMessageBox::Warning, QStringLiteral("导出失败：%1").arg(error));
        return;
    }
    const PhraseBook book = PhraseBook::fromData(data);
    notice(parent, QMessageBox::Information,
           QStringLiteral("已导出 %1 个分类、%2 条话术到 %3")
               .arg(book.categories.size())
               .arg(book.phraseCount())
               .arg(QDir::toNativeSeparators(path)));
}

bool PhraseTransferDialogs::importLibrary(QWidget* parent, DataMgr& data)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, QStringLiteral("导入话术"), startFolder(), FileFilter);
    if (path.isEmpty())
        return false;
    return importLibraryFrom(parent, data, path);
}

bool PhraseTransferDialogs::importLibraryFrom(QWidget* parent, DataMgr& data, const QString& path)
{
    const PhraseExchange::ReadResult read = PhraseExchange::readFile(path);
    if (!read.ok) {
        notice(parent, QMessageBox::Warning,
               QStringLiteral("导入失败，话术未做改动：%1").arg(read.error));
        return false;
    }
    const PhraseBook current = PhraseBook::fromData(data);
    const PhraseImportPlan merge =
        PhraseImportPlan::make(current, read.book, PhraseImportPlan::Merge, read.cutFields);
    const PhraseImportPlan replace =
        PhraseImportPlan::make(current, read.book, PhraseImportPlan::Replace, read.cutFields);

    QMessageBox box(QMessageBox::Question, QStringLiteral("导入话术"),
                    QStringLiteral("如何导入 %1？").arg(QDir::toNativeSeparators(path)),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(
        QStringLiteral("合并：%1\n替换：%2").arg(merge.preview(), replace.preview()));
    QPushButton* mergeButton = box.addButton(QStringLiteral("合并"), QMessageBox::AcceptRole);
    QPushButton* replaceButton =
        box.addButton(QStringLiteral("替换"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(mergeButton);
    box.exec();
    const PhraseImportPlan* plan = box.clickedButton() == mergeButton     ? &merge
                                   : box.clickedButton() == replaceButton ? &replace
                                                                          : nullptr;
    if (!plan)
        return false;

    PhraseTransfer transfer(data);
    QString error;
    if (!transfer.apply(*plan, &error)) {
        notice(parent, QMessageBox::Warning, QStringLiteral("导入失败：%1").arg(error));
        return false;
    }
    notice(parent, QMessageBox::Information, plan->summary());
    return true;
}

bool PhraseTransferDialogs::restoreBackup(QWidget* parent, DataMgr& data)
{
    PhraseTransfer transfer(data);
    const QVector<PhraseBackups::Entry> entries = transfer.backups().list();
    if (entries.isEmpty()) {
        notice(parent, QMessageBox::Information, QStringLiteral("还没有话术备份"));
        return false;
    }
    QStringList items;
    for (const PhraseBackups::Entry& entry : entries) {
        const QString when = entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        items << (entry.categories < 0 ? QStringLiteral("%1  （无法读取）").arg(when)
                                       : QStringLiteral("%1  %2 个分类、%3 条话术")
                                             .arg(when)
                                             .arg(entry.categories)
                                             .arg(entry.phrases));
    }
    bool chosen = false;
    const QString item = QInputDialog::getItem(
        parent, QStringLiteral("从备份恢复"),
        QStringLiteral("选择备份（恢复前会先备份当前话术）："), items, 0, false, &chosen);
    if (!chosen)
        return false;
    const int index = items.indexOf(item);
    if (index < 0)
        return false;
    QString error;
    PhraseImportPlan done;
    if (!transfer.restore(entries.at(index).path, &done, &error)) {
        notice(parent, QMessageBox::Warning,
               QStringLiteral("恢复失败，话术未做改动：%1").arg(error));
        return false;
    }
    notice(parent, QMessageBox::Information,
           QStringLiteral("已恢复 %1 的备份：%2 个分类、%3 条话术")
               .arg(items.at(index).section(QStringLiteral("  "), 0, 0))
               .arg(done.categoriesAdded)
               .arg(done.phrasesAdded));
    return true;
}
