// The 3D preview: the avatar the export would write, drawn by the renderer in a window of its
// own, with a ground grid (1 m squares) and a marker where the eyes will be.
//
// TPreviewWidget draws; drag to orbit, the wheel to zoom, F, B, L and R (or the buttons of
// TPreviewWindow) for the front, back, left and right views. The main window gives it a new
// scene when the pictures or the options change, and only a new marker when the slider moves,
// which redraws without uploading anything.
#pragma once

#include <QLabel>
#include <QOpenGLWidget>
#include <QWidget>

#include <memory>
#include <optional>

#include "render/URenderer.h"

namespace slabling {

class TPreviewWidget : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TPreviewWidget(QWidget* parent = nullptr);
  ~TPreviewWidget() override;

  void SetScene(TScene scene);
  void SetMarker(const std::array<double, 3>& at);
  void SetView(TCamera::TView view);
  const TCamera& Camera() const { return FCamera; }
  const std::array<double, 3>& Marker() const { return FOverlay.MarkerAt; }
  // Why nothing can be drawn (no OpenGL, a model the renderer refuses); empty when all is well.
  const QString& Problem() const { return FProblem; }
  void SetProblem(const QString& problem);

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<TRenderer> FRenderer;
  std::optional<TScene> FPending;  // a scene not yet uploaded
  double FFacing = 1;
  bool FHasScene = false;
  TCamera FCamera;
  TOverlay FOverlay;
  QPoint FLast;
  QString FProblem;
};

class TPreviewWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewWindow(QWidget* parent = nullptr);
  TPreviewWidget* View;
  QLabel* lblProblem;
};

}  // namespace slabling
