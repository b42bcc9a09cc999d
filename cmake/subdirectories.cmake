# Test, benchmark and fuzz folders mirror the program's (base/<subject>, gui/<subject>) beside
# folders of their own; each folder with a CMakeLists.txt is added.
#   polyvane_add_subdirectories([EXCLUDE <folder names...>])
function(polyvane_add_subdirectories)
    cmake_parse_arguments(S "" "" "EXCLUDE" ${ARGN})
    file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir ${dirs})
        get_filename_component(name ${dir} NAME)
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt AND NOT name IN_LIST S_EXCLUDE)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
