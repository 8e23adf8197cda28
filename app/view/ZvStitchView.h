#pragma once
// The view that shows the result of live stitching.

#include "app/view/ZvImageView.h"

class ZvStitchView : public ZvProView {
    Q_OBJECT
public:
    explicit ZvStitchView(QWidget* parent = nullptr);
};
