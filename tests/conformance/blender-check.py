# Imports glTF binaries with Blender's own glTF importer and prints, as one JSON line after
# "RESULT ", each file's meshes that have shape keys: each key's name and the extent of the
# mesh's vertices in world space (metres) with that key alone at 1. Under "panels", each file's
# panels: the vertex groups they are skinned to, whether an armature deforms them, and how far
# their highest and lowest vertices move when the highest of their bones (the head) turns 20
# degrees.
# Usage: blender --background --factory-startup --python blender-check.py -- FILE.glb ...
import json
import math
import sys

import bpy
import numpy

# Blender 3.4's importer still names numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool


def points_of(item, depsgraph):
    depsgraph.update()
    evaluated = item.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    world = [item.matrix_world @ vertex.co for vertex in mesh.vertices]
    evaluated.to_mesh_clear()
    return world


def panels_of():
    panels = {}
    for item in bpy.data.objects:
        if item.type != "MESH" or not item.name.endswith("Panel"):
            continue
        rigs = [m.object for m in item.modifiers if m.type == "ARMATURE" and m.object]
        entry = {"groups": sorted(g.name for g in item.vertex_groups), "deformed": bool(rigs)}
        bones = [rigs[0].pose.bones[g] for g in entry["groups"] if rigs and g in rigs[0].pose.bones]
        if bones:
            depsgraph = bpy.context.evaluated_depsgraph_get()
            rest = points_of(item, depsgraph)
            head = max(bones, key=lambda bone: (rigs[0].matrix_world @ bone.head).z)
            head.rotation_mode = "XYZ"
            head.rotation_euler[1] = math.radians(20)
            posed = points_of(item, depsgraph)
            head.rotation_euler[1] = 0
            top = max(range(len(rest)), key=lambda i: rest[i].z)
            bottom = min(range(len(rest)), key=lambda i: rest[i].z)
            entry["topMoves"] = (rest[top] - posed[top]).length
            entry["bottomMoves"] = (rest[bottom] - posed[bottom]).length
        panels[item.name] = entry
    return panels


result = {}
for path in sys.argv[sys.argv.index("--") + 1:]:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=path)
    meshes = {}
    for item in bpy.data.objects:
        keys = item.data.shape_keys if item.type == "MESH" else None
        if not keys:
            continue
        extents = {}
        for key in keys.key_blocks:
            points = [item.matrix_world @ (key.data[i].co) for i in range(len(key.data))]
            extents[key.name] = [max(p[k] for p in points) - min(p[k] for p in points) for k in range(3)]
        meshes[item.name] = extents
    result[path] = meshes
    result.setdefault("panels", {})[path] = panels_of()
print("RESULT " + json.dumps(result))
