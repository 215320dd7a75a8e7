// A frame that keeps one child box centred at half its width and a given share of its height.
#pragma once

#include <QResizeEvent>
#include <QWidget>

class CentredFrame : public QWidget {
  public:
    CentredFrame(QWidget* parent, double height_share) : QWidget(parent), share_(height_share) {}
    void set_box(QWidget* box) {
        box_ = box;
        place();
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void showEvent(QShowEvent*) override { place(); }

  private:
    void place() {
        if (!box_) return;
        box_->adjustSize();
        QSize b = box_->sizeHint();
        box_->resize(b);
        box_->move(width() / 2 - b.width() / 2,
                   static_cast<int>(height() * share_) - b.height() / 2);
    }
    QWidget* box_ = nullptr;
    double share_;
};
