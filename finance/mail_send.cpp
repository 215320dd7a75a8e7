#include "mail_send.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <exception>
#include <memory>

#include "pdf_loader.h"

namespace mail_send {

std::string not_answered(const std::string& pdf_path) {
    return "No mail program answered. The PDF is saved as " + pdf_path + ".";
}

namespace {

void tell_not_answered(QWidget* parent, const std::string& pdf_path) {
    QMessageBox box(QMessageBox::Information, core::APP_NAME,
                    QString::fromStdString(not_answered(pdf_path)), QMessageBox::Close, parent);
    box.setObjectName("mail_not_answered");
    QPushButton* folder = box.addButton("Open the folder", QMessageBox::AcceptRole);
    folder->setObjectName("mail_open_folder");
    box.exec();
    if (box.clickedButton() == folder)
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QFileInfo(QString::fromStdString(pdf_path)).absolutePath()));
}

}  // namespace

void send(QWidget* parent, Sending sending) {
    auto* module = pdfs::loaded();
    if (!module) return;
    core::MailMessage message;
    try {
        message = sending.message(sending.pdf(*module));
    } catch (const std::exception& e) {
        QMessageBox::critical(parent, core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    const std::vector<std::string> argv = core::mail_command(message);
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
    // Nothing waits for the mail program, so the window stays live; the process object
    // belongs to the application and goes when the program has ended.
    auto* mail = new QProcess(qApp);
    QPointer<QWidget> owner = parent;
    auto told = std::make_shared<bool>(false);
    auto owner_window = [owner] { return owner ? owner.data() : QApplication::activeWindow(); };
    auto fail = [mail, told, owner_window, message] {
        if (*told) return;  // an error can follow the finish
        *told = true;
        mail->deleteLater();
        tell_not_answered(owner_window(), message.attachment);
    };
    QObject::connect(mail, &QProcess::finished, mail,
                     [=](int code, QProcess::ExitStatus status) {
                         if (code != 0 || status != QProcess::NormalExit) return fail();
                         if (*told) return;
                         *told = true;
                         mail->deleteLater();
                         try {
                             sending.record(message);
                         } catch (const std::exception& e) {
                             QMessageBox::critical(owner_window(), core::APP_NAME,
                                                   QString::fromUtf8(e.what()));
                         }
                         if (sending.done) sending.done();
                     });
    QObject::connect(mail, &QProcess::errorOccurred, mail, [fail](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) fail();
    });
    mail->setStandardInputFile(QProcess::nullDevice());
    mail->setStandardOutputFile(QProcess::nullDevice());
    mail->setStandardErrorFile(QProcess::nullDevice());
    mail->start(QString::fromStdString(argv[0]), args);
}

}  // namespace mail_send
