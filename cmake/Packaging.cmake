# Installing and packaging the terminal.
#   cmake --install build/release --prefix DIR   lays out bin/Tallyport,
#     lib/tallyport/{libengine.so,libApp.so}, the service modules loaded on
#     their first call (lib/tallyport/libtallyport_<service>.so: camera scanner,
#     Bluetooth, scan sounds), the desktop entry and the icon;
#   cpack (in build/release)                     makes tallyport_<version>_<arch>.deb.
#
# erp-devserver stands in for the ERP service on a developer's machine; a
# terminal talks to the real one, so it stays out of the package. It can be
# installed alone: cmake --install build/release --component devserver.

install(FILES ${PROJECT_SOURCE_DIR}/packaging/tallyport.desktop
  DESTINATION share/applications COMPONENT terminal)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tallyport.svg
  DESTINATION share/icons/hicolor/scalable/apps COMPONENT terminal)
install(TARGETS erp-devserver RUNTIME DESTINATION bin COMPONENT devserver EXCLUDE_FROM_ALL)

# cpack builds what the install needs, not every benchmark and the tour with it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyport)
set(CPACK_PACKAGE_VENDOR "Tallyport")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "仓立达 · 盘点机 — warehouse stocktaking terminal")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the terminal: the development service's component is not part of it.
set(CPACK_COMPONENTS_ALL terminal)
set(CPACK_DEB_COMPONENT_INSTALL OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tallyport developers <dev@tallyport.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the first line; CPack indents these and dots the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "仓库盘点、收货验收、拣货与补货的作业终端，连接 ERP 服务；支持扫码枪、
摄像头扫码和蓝牙标签打印机，无网络时盘点数量先存在本机。

A terminal for stocktaking, receiving, picking and replenishment against the
ERP service, with scanner, camera and Bluetooth label printer support; counts
are kept on the device while the network is away.")
# The libraries the programs link are found by dpkg-shlibdeps; what Qt and
# the program load by name at run time is not, so it is listed here: the
# window system plug-ins, the Chinese fonts, the icon font and Qt's own
# Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${TALLYPORT_PRIVATE_LIBRARY_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, fonts-noto-cjk, fonts-material-design-icons-iconfont, qt6-translations-l10n")
# Bluetooth printers go through BlueZ; a terminal without them works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez")

include(CPack)
