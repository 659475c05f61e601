# How a layer of the product is made: one static library per layer, which states its sources and
# links only the layers below it.
#
# A layer's public include path is a folder of the build tree that holds a link to the layer's
# own source folder and nothing else, so a layer's code includes "<its folder>/..." and the
# headers of the layers it links; an include of any other layer does not compile.

# talvo_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
# Puts on <target>'s include path a folder of the build tree that links the given source folders
# (relative to the project root) and nothing else.
function(talvo_include_root target scope)
    set(root ${PROJECT_BINARY_DIR}/layers/${target})
    foreach(folder ${ARGN})
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} ${root})
endfunction()

# talvo_add_layer(<target> <folder> <source>...)
# <folder> is the layer's source folder relative to the project root, as its includes name it
# (engine, platform/gui); sources are relative to the calling CMakeLists.txt.
function(talvo_add_layer target folder)
    add_library(${target} STATIC ${ARGN})
    talvo_include_root(${target} PUBLIC ${folder})
endfunction()
