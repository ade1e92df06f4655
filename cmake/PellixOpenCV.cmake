# OpenCV's core, imgproc and objdetect as the target pellix_opencv. Debian's component packages
# ship no CMake or pkg-config file of their own (the full libopencv-dev that has them pulls in
# every contrib module), so the folder and libraries are named here.
find_path(PELLIX_OPENCV_INCLUDE_DIR opencv2/objdetect.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(module core imgproc objdetect)
    find_library(PELLIX_OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
endforeach()
add_library(pellix_opencv INTERFACE)
target_include_directories(pellix_opencv SYSTEM INTERFACE ${PELLIX_OPENCV_INCLUDE_DIR})
target_link_libraries(pellix_opencv INTERFACE
    ${PELLIX_OPENCV_objdetect_LIBRARY} ${PELLIX_OPENCV_imgproc_LIBRARY} ${PELLIX_OPENCV_core_LIBRARY})
