#!/usr/bin/python3
"""Tiny models for the tests of the model runtime, built at test time with
Debian's python3-onnx, and their reference outputs computed with numpy.

    make_test_models.py models OUT_DIR
        writes tokenizer.json, encoder.onnx, encoder_int8.onnx,
        classifier.onnx, classifier_int8.onnx, the models whose first output
        is no float tensor (int64_output.onnx, double_output.onnx,
        sequence_output.onnx) and references.json
    make_test_models.py logits MODEL.onnx IDS_JSON
        prints the classifier's logits (numpy) for [[ids...], ...] given as
        JSON (one row per pair, no padding), as JSON

The int8 models have the form dynamic quantization gives a MatMul:
DynamicQuantizeLinear on the activations, int8 weights with a scale,
MatMulInteger, Cast and Mul. The numpy references follow the same steps in
single precision.
"""
import base64
import json
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HIDDEN = 8
OPSET = 17

# --- tokenizer -----------------------------------------------------------

SPECIALS = ["<s>", "<pad>", "</s>", "<unk>"]
PIECES = [
    ("\u2581", -2.0), ("\u2581the", -3.0), ("\u2581meet", -4.0), ("ing", -4.0), ("\u2581meeting", -5.0),
    ("\u2581is", -3.0), ("\u2581urgent", -6.0), ("\u2581calm", -6.0), ("\u2581yes", -5.0), ("\u2581no", -5.0),
    ("\u2581A", -5.0), ("\u2581\u4f1a\u8bae", -6.0), ("\u4f1a", -7.0), ("\u8bae", -7.0), ("\u5f88", -7.0),
    ("\u6025", -7.0), ("\u2581\u5f88", -6.5), ("\u00e9", -7.0), ("\u2581caf", -6.0), ("caf", -7.5),
]
LETTERS = [(c, -8.0) for c in "abcdefghijklmnopqrstuvwxyz"]
VOCAB = [[t, 0.0] for t in SPECIALS] + [[p, s] for p, s in PIECES + LETTERS]
MASK_ID = len(VOCAB)

# SentencePiece-style character map: full-width A and ideographic space,
# and "e" with a combining acute accent as one grapheme.
CHARSMAP = {"\uff21": "A", "\u3000": " ", "e\u0301": "\u00e9", "\uff4d": "m"}


def darts_blob(mapping):
    """A darts-clone double array over the UTF-8 keys, values pointing into
    the NUL-ended replacement texts, with the little-endian size in front."""
    replacements = b""
    root = {}
    for key in sorted(mapping):
        value = len(replacements)
        replacements += mapping[key].encode() + b"\0"
        node = root
        for byte in key.encode():
            node = node.setdefault(byte, {})
        node[None] = value
    units = {0: 0}

    def place(node, pos):
        labels = sorted(k for k in node if k is not None)
        need = ([0] if None in node else []) + labels
        base = 1
        while any((base ^ l) in units for l in need) or (base ^ pos) >= (1 << 21):
            base += 1
        units[pos] = units.get(pos, 0) | ((pos ^ base) << 10) | ((1 << 8) if None in node else 0)
        if None in node:
            units[base] = (1 << 31) | node[None]
        for l in labels:
            units[base ^ l] = l
        for l in labels:
            place(node[l], base ^ l)

    place(root, 0)
    array = [units.get(i, 0) for i in range(max(units) + 1)]
    trie = b"".join(struct.pack("<I", u) for u in array)
    return struct.pack("<I", len(trie)) + trie + replacements


def tokenizer_json():
    added = [{"id": i, "content": t, "single_word": False, "lstrip": False, "rstrip": False,
              "normalized": False, "special": True} for i, t in enumerate(SPECIALS)]
    added.append({"id": MASK_ID, "content": "<mask>", "single_word": False, "lstrip": True, "rstrip": False,
                  "normalized": False, "special": True})
    special = lambda name: {"SpecialToken": {"id": name, "type_id": 0}}
    seq = lambda name: {"Sequence": {"id": name, "type_id": 0}}
    return {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": added,
        "normalizer": {"type": "Sequence", "normalizers": [
            {"type": "Precompiled", "precompiled_charsmap": base64.b64encode(darts_blob(CHARSMAP)).decode()},
            {"type": "Replace", "pattern": {"Regex": " {2,}"}, "content": " "}]},
        "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "add_prefix_space": True},
        "post_processor": {
            "type": "TemplateProcessing",
            "single": [special("<s>"), seq("A"), special("</s>")],
            "pair": [special("<s>"), seq("A"), special("</s>"), special("</s>"), seq("B"), special("</s>")],
            "special_tokens": {n: {"id": n, "ids": [SPECIALS.index(n)], "tokens": [n]} for n in ("<s>", "</s>")}},
        "decoder": None,
        "model": {"type": "Unigram", "unk_id": 3, "vocab": VOCAB, "byte_fallback": False},
    }


# --- models ------------------------------------------------------------

def weights(seed):
    rng = np.random.default_rng(seed)
    f = lambda *shape: (rng.standard_normal(shape) * 0.5).astype(np.float32)
    vocab = MASK_ID + 1
    return {"emb": f(vocab, HIDDEN), "wq": f(HIDDEN, HIDDEN), "wk": f(HIDDEN, HIDDEN), "wv": f(HIDDEN, HIDDEN),
            "wo": f(HIDDEN, HIDDEN), "gamma": (1 + f(HIDDEN) * 0.1).astype(np.float32), "beta": f(HIDDEN) * 0.1,
            "head": f(HIDDEN, 3), "bias": f(3)}


def quantize_weight(w):
    """Symmetric int8 per tensor, as dynamic quantization stores weights, in
    its reduced range (7 bits): the runtime's AVX2 kernels add two uint8 x
    int8 products in 16 bits, which full-range weights can overflow, so the
    runtime would disagree with exact arithmetic on processors without VNNI."""
    scale = np.float32(np.abs(w).max() / np.float32(63))
    q = np.clip(np.round(w / scale), -63, 63).astype(np.int8)
    return q, scale


def dynamic_quantize(x):
    """DynamicQuantizeLinear in single precision: uint8, asymmetric."""
    x = x.astype(np.float32)
    lo = np.float32(min(np.float32(0), x.min()))
    hi = np.float32(max(np.float32(0), x.max()))
    scale = np.float32((hi - lo) / np.float32(255))
    zp = np.float32(np.clip(np.round(np.float32(0) - lo / scale), 0, 255))
    q = np.clip(np.round(x / scale) + zp, 0, 255).astype(np.uint8)
    return q, scale, np.uint8(zp)


def np_matmul(x, w, int8):
    if not int8:
        return np.matmul(x, w).astype(np.float32)
    wq, ws = quantize_weight(w)
    xq, xs, xzp = dynamic_quantize(x)
    acc = np.matmul(xq.astype(np.int32) - np.int32(xzp), wq.astype(np.int32))
    return (acc.astype(np.float32) * np.float32(xs * ws)).astype(np.float32)


class Graph:
    def __init__(self, w, int8):
        self.nodes, self.inits, self.w, self.int8, self.n = [], [], w, int8, 0

    def name(self, hint):
        self.n += 1
        return f"{hint}_{self.n}"

    def const(self, array, hint):
        name = self.name(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def op(self, op_type, inputs, hint, outputs=1, **attrs):
        names = [self.name(hint) for _ in range(outputs)]
        self.nodes.append(helper.make_node(op_type, inputs, names, **attrs))
        return names[0] if outputs == 1 else names

    def matmul(self, x, key):
        w = self.w[key]
        if not self.int8:
            return self.op("MatMul", [x, self.const(w, key)], "mm")
        wq, ws = quantize_weight(w)
        xq, xs, xzp = self.op("DynamicQuantizeLinear", [x], "dq", outputs=3)
        acc = self.op("MatMulInteger", [xq, self.const(wq, key + "_q"), xzp, self.const(np.int8(0), key + "_zp")],
                      "mmi")
        accf = self.op("Cast", [acc], "cast", to=TensorProto.FLOAT)
        scale = self.op("Mul", [xs, self.const(np.float32(ws), key + "_scale")], "scale")
        return self.op("Mul", [accf, scale], "deq")

    def model(self, inputs, output, output_shape):
        graph = helper.make_graph(
            self.nodes, "tiny",
            [helper.make_tensor_value_info(n, TensorProto.INT64, ["batch", "sequence"]) for n in inputs],
            [helper.make_tensor_value_info(output, TensorProto.FLOAT, output_shape)], self.inits)
        m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
        m.ir_version = 8
        onnx.checker.check_model(m)
        return m


def encoder(w, int8):
    """Embeddings, one attention head with the padding masked out, a residual
    LayerNormalization and GELU through Erf."""
    g = Graph(w, int8)
    emb = g.op("Gather", [g.const(w["emb"], "emb"), "input_ids"], "emb")
    q, k, v = g.matmul(emb, "wq"), g.matmul(emb, "wk"), g.matmul(emb, "wv")
    kt = g.op("Transpose", [k], "kt", perm=[0, 2, 1])
    scores = g.op("Div", [g.op("MatMul", [q, kt], "qk"), g.const(np.float32(np.sqrt(HIDDEN)), "sqrt")], "scores")
    maskf = g.op("Cast", [g.op("Unsqueeze", ["attention_mask", g.const(np.array([1], np.int64), "ax")], "m")], "mf",
                 to=TensorProto.FLOAT)
    bias = g.op("Mul", [g.op("Sub", [g.const(np.float32(1), "one"), maskf], "inv"), g.const(np.float32(-10000), "big")],
                "bias")
    probs = g.op("Softmax", [g.op("Add", [scores, bias], "masked")], "probs", axis=-1)
    ctx = g.matmul(g.op("MatMul", [probs, v], "ctx"), "wo")
    norm = g.op("LayerNormalization", [g.op("Add", [emb, ctx], "res"), g.const(w["gamma"], "gamma"),
                                       g.const(w["beta"], "beta")], "ln", axis=-1, epsilon=1e-5)
    erf = g.op("Erf", [g.op("Div", [norm, g.const(np.float32(np.sqrt(2)), "r2")], "xs")], "erf")
    half = g.op("Mul", [g.op("Mul", [norm, g.const(np.float32(0.5), "half")], "h"),
                        g.op("Add", [erf, g.const(np.float32(1), "one")], "e1")], "gelu")
    g.op("Identity", [half], "out")
    g.nodes[-1].output[0] = "last_hidden_state"
    return g.model(["input_ids", "attention_mask"], "last_hidden_state", ["batch", "sequence", HIDDEN])


def classifier(w, int8):
    """Masked mean of the embeddings, then three logits."""
    g = Graph(w, int8)
    emb = g.op("Gather", [g.const(w["emb"], "emb"), "input_ids"], "emb")
    maskf = g.op("Cast", [g.op("Unsqueeze", ["attention_mask", g.const(np.array([2], np.int64), "ax")], "m")], "mf",
                 to=TensorProto.FLOAT)
    axis = g.const(np.array([1], np.int64), "axis")
    total = g.op("ReduceSum", [g.op("Mul", [emb, maskf], "masked"), axis], "sum", keepdims=0)
    count = g.op("Max", [g.op("ReduceSum", [maskf, axis], "count", keepdims=0), g.const(np.float32(1), "one")], "cnt")
    pooled = g.op("Tanh", [g.op("Div", [total, count], "mean")], "pooled")
    g.op("Add", [g.matmul(pooled, "head"), g.const(w["bias"], "bias")], "logits")
    g.nodes[-1].output[0] = "logits"
    return g.model(["input_ids", "attention_mask"], "logits", ["batch", 3])


def other_output(kind):
    """The same two inputs, but a first output that is no float tensor: the
    sum of the inputs as int64, that sum as double, or both inputs as a
    sequence (a value that is no tensor at all)."""
    ids = helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", "sequence"])
    mask = helper.make_tensor_value_info("attention_mask", TensorProto.INT64, ["batch", "sequence"])
    nodes = [helper.make_node("Add", ["input_ids", "attention_mask"], ["sum"])]
    if kind == "int64":
        nodes.append(helper.make_node("Identity", ["sum"], ["out"]))
        out = helper.make_tensor_value_info("out", TensorProto.INT64, ["batch", "sequence"])
    elif kind == "double":
        nodes.append(helper.make_node("Cast", ["sum"], ["out"], to=TensorProto.DOUBLE))
        out = helper.make_tensor_value_info("out", TensorProto.DOUBLE, ["batch", "sequence"])
    else:
        nodes.append(helper.make_node("SequenceConstruct", ["input_ids", "sum"], ["out"]))
        out = helper.make_tensor_sequence_value_info("out", TensorProto.INT64, None)
    graph = helper.make_graph(nodes, f"{kind}_output", [ids, mask], [out])
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
    m.ir_version = 8
    onnx.checker.check_model(m)
    return m


def layer_norm(x, gamma, beta):
    mean = x.mean(-1, keepdims=True, dtype=np.float32)
    var = ((x - mean) ** 2).mean(-1, keepdims=True, dtype=np.float32)
    return ((x - mean) / np.sqrt(var + np.float32(1e-5)) * gamma + beta).astype(np.float32)


def erf(x):
    from math import erf as scalar_erf
    return np.vectorize(scalar_erf)(x.astype(np.float64)).astype(np.float32)


def np_encoder(w, ids, mask, int8):
    emb = w["emb"][ids]
    q, k, v = (np_matmul(emb, w[key], int8) for key in ("wq", "wk", "wv"))
    scores = np.matmul(q, k.transpose(0, 2, 1)) / np.float32(np.sqrt(HIDDEN))
    scores = scores + (np.float32(1) - mask[:, None, :].astype(np.float32)) * np.float32(-10000)
    e = np.exp(scores - scores.max(-1, keepdims=True))
    probs = e / e.sum(-1, keepdims=True)
    ctx = np_matmul(np.matmul(probs, v).astype(np.float32), w["wo"], int8)
    norm = layer_norm(emb + ctx, w["gamma"], w["beta"])
    return (norm * np.float32(0.5) * (erf(norm / np.float32(np.sqrt(2))) + np.float32(1))).astype(np.float32)


def np_classifier(w, ids, mask, int8):
    emb = w["emb"][ids]
    m = mask[:, :, None].astype(np.float32)
    pooled = np.tanh((emb * m).sum(1) / np.maximum(m.sum(1), np.float32(1)))
    return (np_matmul(pooled.astype(np.float32), w["head"], int8) + w["bias"]).astype(np.float32)


ENCODER_SEED, CLASSIFIER_SEED = 7, 11

# Batches for the references: a padded batch of three and a batch of one.
BATCHES = {
    "padded": ([[0, 5, 8, 9, 10, 2], [0, 6, 7, 2, 1, 1], [0, 15, 2, 1, 1, 1]],
               [[1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 0, 0], [1, 1, 1, 0, 0, 0]]),
    "single": ([[0, 14, 17, 18, 2]], [[1, 1, 1, 1, 1]]),
}


def write_models(out):
    with open(f"{out}/tokenizer.json", "w", encoding="utf-8") as f:
        json.dump(tokenizer_json(), f, ensure_ascii=False)
    ew, cw = weights(ENCODER_SEED), weights(CLASSIFIER_SEED)
    refs = {}
    for int8 in (False, True):
        suffix = "_int8" if int8 else ""
        onnx.save(encoder(ew, int8), f"{out}/encoder{suffix}.onnx")
        onnx.save(classifier(cw, int8), f"{out}/classifier{suffix}.onnx")
        for name, (ids, mask) in BATCHES.items():
            ids_a, mask_a = np.array(ids, np.int64), np.array(mask, np.int64)
            refs[f"encoder{suffix}/{name}"] = np_encoder(ew, ids_a, mask_a, int8).ravel().tolist()
            refs[f"classifier{suffix}/{name}"] = np_classifier(cw, ids_a, mask_a, int8).ravel().tolist()
    for kind in ("int64", "double", "sequence"):
        onnx.save(other_output(kind), f"{out}/{kind}_output.onnx")
    refs["batches"] = BATCHES
    with open(f"{out}/references.json", "w") as f:
        json.dump(refs, f)


def print_logits(model_path, ids_path):
    int8 = "_int8" in model_path
    w = weights(CLASSIFIER_SEED)
    rows = json.load(open(ids_path))
    out = []
    for ids in rows:
        a = np.array([ids], np.int64)
        out.append(np_classifier(w, a, np.ones_like(a), int8)[0].tolist())
    print(json.dumps(out))


if __name__ == "__main__":
    if sys.argv[1] == "models":
        write_models(sys.argv[2])
    elif sys.argv[1] == "logits":
        print_logits(sys.argv[2], sys.argv[3])
    else:
        sys.exit("usage: make_test_models.py models OUT_DIR | logits MODEL IDS_JSON")
