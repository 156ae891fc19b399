#pragma once

#include <QString>

class QComboBox;
class QWidget;

// A drop-down field in the look of the app's inputs: a faint filled box, rounded, its list on
// the surface colour, the primary colour when focused or picked.
QComboBox* makeChoiceBox(const QString& name, QWidget* parent = nullptr);
