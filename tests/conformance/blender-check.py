# Imports glTF binaries with Blender's own glTF importer and prints, as one JSON line after
# "RESULT ", each file's meshes that have shape keys: each key's name and the extent of the
# mesh's vertices in world space (metres) with that key alone at 1.
# Usage: blender --background --factory-startup --python blender-check.py -- FILE.glb ...
import json
import sys

import bpy
import numpy

# Blender 3.4's importer still names numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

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
print("RESULT " + json.dumps(result))
