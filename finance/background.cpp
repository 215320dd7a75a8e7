#include "background.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "flat.h"
#include "quorvel.h"
#include "theme.h"

namespace background {
namespace {

bool g_busy = false;

// The progress dialog: a line, a moving bar and, for work that can stop, Cancel.
class ProgressDialog : public QDialog {
  public:
    ProgressDialog(QWidget* owner, const Options& o, Stop& stop) : QDialog(owner), stop_(stop) {
        setObjectName("progress_dialog");
        setWindowTitle(core::APP_NAME);
        setWindowModality(Qt::ApplicationModal);
        setStyleSheet(QString("QDialog#progress_dialog { background: %1; }").arg(theme::WHITE));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(18, 16, 18, 14);
        v->setSpacing(10);
        text_ = theme::label(this, o.text, theme::ui(11), theme::INK);
        text_->setObjectName("progress_text");
        v->addWidget(text_);
        bar_ = new QProgressBar(this);
        bar_->setObjectName("progress_bar");
        bar_->setRange(0, 0);  // moving until the work says how far it is
        bar_->setTextVisible(false);
        bar_->setMinimumWidth(320);
        v->addWidget(bar_);
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            int done = stop_.permille();
            if (done < 0) return;
            bar_->setRange(0, 1000);
            bar_->setValue(done);
        });
        poll->start(100);
        if (o.cancellable) {
            cancel_ = new FlatButton(this, "Cancel", [this] { cancel(); }, theme::MUT, theme::WHITE,
                                     theme::ui(11, true), 14, 6, theme::DARK);
            cancel_->setObjectName("progress_cancel");
            v->addWidget(cancel_, 0, Qt::AlignRight);
        }
    }
    void cancel() {
        if (!cancel_ || stop_.requested()) return;
        stop_.request();
        text_->setText("Stopping…");
        cancel_->hide();
    }
    void finish() {
        finished_ = true;
        close();
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) return cancel();  // never closes by itself
        QDialog::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (finished_) return e->accept();
        e->ignore();
        cancel();
    }

  private:
    Stop& stop_;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    FlatButton* cancel_ = nullptr;
    bool finished_ = false;
};

// Holds back input to every window but the progress dialog while the work runs.
class InputHold : public QObject {
  public:
    InputHold() { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
    void allow(QWidget* w) { allowed_ = w; }
    bool eventFilter(QObject* obj, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::Close:
                break;
            default:
                // Painting, timers and queued calls pass through; the wait in run_void() depends
                // on them.
                return false;
        }
        auto* w = qobject_cast<QWidget*>(obj);
        // Until the dialog exists allowed_ is null, so input to every window is held during the
        // delay as well.
        if (w && allowed_ && (w == allowed_ || allowed_->isAncestorOf(w))) return false;
        // A close event starts out accepted, so swallowing it alone would still let the window
        // close.
        if (e->type() == QEvent::Close) e->ignore();
        return true;
    }

  private:
    QPointer<QWidget> allowed_;
};

}  // namespace

bool busy() {
    return g_busy;
}

bool run_void(QWidget* owner, const Options& options,
              const std::function<void(const Stop&)>& work) {
    if (g_busy) throw core::Error("Another task is still running; wait for it to finish.");
    g_busy = true;
    Stop stop;
    // The worker writes error and stopped, and this thread reads them only after join(), so they
    // need no lock.
    std::exception_ptr error;
    bool stopped = false;
    QEventLoop loop;
    InputHold hold;
    QPointer<QWidget> focus = QApplication::focusWidget();
    QPointer<ProgressDialog> dialog;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &loop, [&] {
        dialog = new ProgressDialog(owner, options, stop);
        hold.allow(dialog);
        dialog->show();
        if (owner) {  // centred over its window
            QWidget* win = owner->window();
            QRect r = dialog->frameGeometry();
            r.moveCenter(win->frameGeometry().center());
            dialog->move(r.topLeft());
        }
    });
    later.start(options.delay_ms);
    std::thread worker([&] {
        try {
            work(stop);
        } catch (const Stopped&) {
            stopped = true;
        } catch (...) {
            error = std::current_exception();
        }
        // Queued, so the call runs on this thread. If the work ends before exec() starts, it waits
        // in the queue and still ends the loop.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // Work that beat the delay leaves the timer running; stopping it keeps the dialog from
    // appearing afterwards.
    later.stop();
    if (dialog) {
        dialog->finish();
        delete dialog.data();
    }
    // Released before the error is rethrown, so the caller may start other work while handling it.
    g_busy = false;
    if (focus) focus->setFocus();
    if (error) std::rethrow_exception(error);
    // Pressing Cancel is not enough for false: work that finishes without throwing Stopped still
    // counts as done.
    return !stopped;
}

}  // namespace background
