// The log's model is built without Widgets.
#include <QWidget>
