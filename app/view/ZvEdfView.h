#pragma once
// The view that shows the result of extended depth of field.

#include "app/view/ZvImageView.h"

class ZvEdfView : public ZvProView {
    Q_OBJECT
public:
    ZvEdfView(QWidget* parent, int mode);
    int mode() const { return m_mode; }

private:
    int m_mode;
};
