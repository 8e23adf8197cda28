// The processing views until focus fusion and stitching are built.
#include "app/view/ZvEdfView.h"
#include "app/view/ZvStitchView.h"

ZvEdfView::ZvEdfView(QWidget* parent, int mode) : ZvProView(parent), m_mode(mode) {}
ZvStitchView::ZvStitchView(QWidget* parent) : ZvProView(parent) {}
