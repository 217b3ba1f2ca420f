# Precompiled headers: the Qt and QCoro headers nearly every source of the program and its tests includes,
# and the JSON library under the local service. A screen's source compiles in about half the time with
# them (4.6 s → 2.6 s of CPU, measured). Off by default so a developer's ccache keeps its hits across
# branches; scripts/test (and so CI, whose cache is cold) turns it on.
option(TAVIMO_PCH "Precompile the headers most sources include" OFF)

set(TAVIMO_PCH_QT
  <QCoro/QCoroTask> <QCoro/QCoroNetworkReply>
  <QApplication> <QHBoxLayout> <QJsonArray> <QJsonDocument> <QJsonObject> <QLabel> <QLineEdit> <QListView>
  <QMouseEvent> <QPainter> <QPainterPath> <QPointer> <QPushButton> <QScrollArea> <QTimer> <QToolButton>
  <QVBoxLayout> <QWidget>
  <algorithm> <functional> <memory> <optional>)
set(TAVIMO_PCH_SERVICE
  <nlohmann/json.hpp> <algorithm> <functional> <map> <memory> <mutex> <optional> <string> <string_view> <vector>)

# tavimo_precompile(<target> QT|SERVICE): the target's own precompiled header of that list.
function(tavimo_precompile target kind)
  if(TAVIMO_PCH)
    target_precompile_headers(${target} PRIVATE ${TAVIMO_PCH_${kind}})
  endif()
endfunction()

# tavimo_precompile_like(<target> <from>): the target takes <from>'s precompiled header (the test
# executables have one source each: a header of their own would cost more than it saves).
function(tavimo_precompile_like target from)
  if(TAVIMO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
