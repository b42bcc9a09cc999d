# Configures the scratch project twice: once with its base library reaching Qt Widgets, which
# must fail with the chain of links, once without, which must succeed.
function(configure_scratch name reaches_widgets)
    set(dir ${WORK}/${name})
    file(REMOVE_RECURSE ${dir})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SCRATCH} -B ${dir} -G ${GENERATOR}
                -DCMAKE_CXX_COMPILER=${CXX} -DQt5_DIR=${QT5_DIR}
                -DLAYERS_CMAKE=${LAYERS_CMAKE} -DBASE_REACHES_WIDGETS=${reaches_widgets}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    set(result ${result} PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()

configure_scratch(reaching ON)
if(result EQUAL 0)
    message(FATAL_ERROR "a base library that reaches Qt Widgets configured:\n${output}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
set(expected "base must not link Qt5::Widgets: base -> style -> Qt5::Widgets")
string(FIND "${flat}" "${expected}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "configuring failed without \"${expected}\":\n${output}")
endif()

configure_scratch(clean OFF)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "a base library without Qt Widgets did not configure:\n${output}")
endif()
