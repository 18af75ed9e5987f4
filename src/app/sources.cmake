list(APPEND XETCORE_SOURCES
  ${XET_DIR}/messages.cpp ${XET_DIR}/messages.h
  ${XET_DIR}/reporter.cpp ${XET_DIR}/reporter.h
  ${XET_DIR}/operationlog.cpp ${XET_DIR}/operationlog.h
  ${XET_DIR}/table.cpp ${XET_DIR}/table.h
  ${XET_DIR}/programdir.cpp ${XET_DIR}/programdir.h
  ${XET_DIR}/placement.cpp ${XET_DIR}/placement.h
  ${XET_DIR}/statusstate.cpp ${XET_DIR}/statusstate.h
  ${XET_DIR}/prompter.h ${XET_DIR}/shell.h ${XET_DIR}/hooks.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/qtprompter.cpp ${XET_DIR}/qtprompter.h
  ${XET_DIR}/desktopshell.cpp ${XET_DIR}/desktopshell.h
  ${XET_DIR}/statuspanel.cpp ${XET_DIR}/statuspanel.h
  ${XET_DIR}/statusbar.cpp ${XET_DIR}/statusbar.h
  ${XET_DIR}/mainactions.cpp ${XET_DIR}/mainactions.h
  ${XET_DIR}/frmmain.cpp ${XET_DIR}/frmmain.h
  ${XET_DIR}/frmmainsessions.cpp
  ${XET_DIR}/frmmainediting.cpp
  ${XET_DIR}/frmsplash.cpp ${XET_DIR}/frmsplash.h
  ${XET_DIR}/frmstart.cpp ${XET_DIR}/frmstart.h
  ${XET_DIR}/placeholderwindows.cpp ${XET_DIR}/placeholderwindows.h
  ${XET_DIR}/helpwindow.cpp ${XET_DIR}/helpwindow.h
  ${XET_DIR}/frmcontact.cpp ${XET_DIR}/frmcontact.h
  ${XET_DIR}/frmmainhelp.cpp
  ${XET_DIR}/application.cpp ${XET_DIR}/application.h)
