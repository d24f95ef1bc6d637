/*
 * Tests the scene nodes a renderer draws from and the walks that gather them into flat lists. Most
 * tests build a small node tree by hand and compare results with worked numbers; the camera
 * switching and gathering tests share fixtures whose tree owns the nodes, so the raw pointers kept
 * beside it are borrowed. Transforms run down the parent chain, and cameras and lights look along
 * their own -z. The last part feeds a camera's matrix into the gathering walk and checks what is
 * listed and what is marked as in view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/rng.h"
#include "engine/material/material.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/gather.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"

namespace orv {
namespace {

constexpr float EPS = 1e-4f;

float rad(double deg) {
    return static_cast<float>(deg_to_rad(deg));
}

// Compares axis by axis with EXPECT, so one failure reports every axis that is off instead of
// stopping at the first.
void expect_near(const Vec3& a, const Vec3& b, float eps = EPS) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// --- cameras ------------------------------------------------------------------------------

struct CameraTree : ::testing::Test {
    SceneTree tree;
    // Must stay declared after tree: members are initialised in declaration order, and this
    // initialiser already calls into tree. The tree owns the node.
    Node* root = tree.set_root(std::make_unique<Node>("root"));
};

TEST_F(CameraTree, FirstCameraBecomesCurrentAndMakeCurrentSwitches) {
    auto* a = root->emplace_child<Camera>("a");
    auto* b = root->emplace_child<Camera>("b");
    EXPECT_TRUE(a->is_current());
    EXPECT_FALSE(b->is_current());
    b->make_current();
    EXPECT_EQ(tree.current_camera(), b);
    EXPECT_FALSE(a->is_current());
    // Clearing leaves no current camera at all: a is still in the tree but is not promoted in its
    // place.
    b->clear_current();
    EXPECT_EQ(tree.current_camera(), nullptr);
    EXPECT_FALSE(b->is_current());
}

TEST_F(CameraTree, MakeCurrentBeforeEnteringTakesEffectOnEntry) {
    auto* a = root->emplace_child<Camera>("a");
    auto cam = std::make_unique<Camera>("b");
    // With no tree to register in, the request has to be remembered by the camera and applied on
    // entry, where it displaces a, which became current by being first.
    cam->make_current();
    EXPECT_FALSE(cam->is_current());  // not in a tree yet
    auto* b = root->add(std::move(cam));
    EXPECT_TRUE(b->is_current());
    EXPECT_FALSE(a->is_current());
}

// The tree must never keep pointing at a camera that has left it.
TEST_F(CameraTree, LeavingTheTreeClearsOnlyTheCurrentCamera) {
    // remove_current picks which camera goes; the other two flags pick how. by_queue_free is
    // tested first, and with both false the camera is taken straight from its parent.
    struct Case {
        const char* label;
        bool remove_current;
        bool whole_subtree;
        bool by_queue_free;
    };
    for (const Case& c :
         {Case{"current, direct", true, false, false},
          Case{"current, with its parent", true, true, false},
          Case{"current, queued", true, false, true}, Case{"other", false, false, false}}) {
        // A new tree for each case, since every case starts from the first camera being current.
        SceneTree t;
        Node* r = t.set_root(std::make_unique<Node>("root"));
        Node* holder = r->emplace_child<SpatialNode>("holder");
        auto* in_holder = holder->emplace_child<Camera>("cam");  // current: it came first
        auto* other = r->emplace_child<Camera>("other");
        Camera* gone = c.remove_current ? in_holder : other;
        ASSERT_EQ(t.current_camera(), in_holder) << c.label;
        // Keeps a removed subtree alive beyond the check below, so a cleared pointer there comes
        // from leaving the tree and not from the camera's destructor.
        std::unique_ptr<Node> detached;
        if (c.by_queue_free) {
            // Queueing alone removes nothing; the node goes at the end of the next processed
            // frame, hence the call that follows.
            gone->queue_free();
            t.process_frame(0.016);
        } else if (c.whole_subtree) {
            detached = r->remove_child(holder);
        } else {
            detached = gone->parent()->remove_child(gone);
        }
        // When the current camera goes, the expected result is null even though the other camera
        // is still in the tree. When the other one goes, the current one must be untouched.
        EXPECT_EQ(t.current_camera(), c.remove_current ? nullptr : in_holder) << c.label;
    }
}

// A NAN in ndc.z means the depth is not compared for that point.
struct NdcCase {
    Vec3 world;
    Vec3 ndc;
};

TEST(Camera, ProjectionMapsTheViewVolume) {
    SceneTree tree;
    auto* cam = tree.set_root(std::make_unique<Camera>("cam"));
    auto* c = static_cast<Camera*>(cam);
    c->fov_deg = 90;  // tan(45 deg) = 1: the top edge is as high as it is far
    c->near = 1;
    c->far = 100;
    // Ten units ahead, the half height is 10 * tan(45 deg) = 10 and aspect 2 makes the half width
    // 20, so y = 10 lands on 1 and x = -20 on -1. Depth runs from -1 at the near plane to 1 at the
    // far one.
    const NdcCase cases[] = {
        {{0, 0, -1}, {0, 0, -1}},       // centre of the near plane
        {{0, 0, -100}, {0, 0, 1}},      // centre of the far plane
        {{0, 10, -10}, {0, 1, NAN}},    // top edge
        {{-20, 0, -10}, {-1, 0, NAN}},  // left edge, twice as wide for aspect 2
    };
    for (const NdcCase& k : cases) {
        // Starts with the wrong answer, so the check passes only if the call writes the flag. The
        // point behind the camera further down does the same with false.
        bool behind = true;
        Vec3 ndc = c->world_to_ndc(k.world, 2.0f, &behind);
        EXPECT_FALSE(behind);
        EXPECT_NEAR(ndc.x, k.ndc.x, EPS);
        EXPECT_NEAR(ndc.y, k.ndc.y, EPS);
        if (!std::isnan(k.ndc.z)) {
            EXPECT_NEAR(ndc.z, k.ndc.z, EPS);
        }
    }
    bool behind = false;
    c->world_to_ndc({0, 0, 5}, 2.0f, &behind);
    EXPECT_TRUE(behind);
}

TEST(Camera, ViewIsTheInverseOfThePlacement) {
    SpatialNode parent("car");
    parent.set_position({0, 0, 10});
    parent.set_rotation_y(rad(90));
    auto* cam = parent.emplace_child<Camera>("cam");
    // The parent's quarter turn carries +z onto +x, so the local (0, 3, 8) becomes (8, 3, 0), and
    // adding the parent's position gives (8, 3, 10) in the world.
    cam->set_position({0, 3, 8});
    // The target is a world position, so the parent's rotation has to be taken out before the
    // camera's own rotation is set.
    cam->look_at({1, 1, 0});
    Transform g = cam->global_transform();
    Mat4 view = cam->view();
    // The view matrix undoes the global transform, parent included, so the camera's own world
    // position must land on the origin.
    expect_near(Vec3(view * Vec4(g.origin, 1.0f)), Vec3(0.0f));
    expect_near(cam->forward(), glm::normalize(Vec3(1, 1, 0) - g.origin));
    // The target lands in the middle of the picture.
    Vec3 ndc = cam->world_to_ndc({1, 1, 0}, 1.5f);
    EXPECT_NEAR(ndc.x, 0.0f, EPS);
    EXPECT_NEAR(ndc.y, 0.0f, EPS);
}

// --- lights -------------------------------------------------------------------------------

TEST(DirectionalLight, DirectionIsMinusZOfTheGlobalBasis) {
    struct Case {
        float pitch_deg, yaw_deg, parent_yaw_deg;
        Vec3 direction;
    };
    // Pitch tips -z first, then yaw turns the result about y. For -30 and 55: the pitch gives (0,
    // -0.5, -0.866), and the yaw gives x = -0.866 * sin(55) = -0.7094 and z = -0.866 * cos(55) =
    // -0.4967.
    const Case cases[] = {
        {0, 0, 0, {0, 0, -1}},
        {-30, 55, 0, {-0.7094f, -0.5f, -0.4967f}},   // the street's sun
        {-24, 235, 0, {0.7483f, -0.4067f, 0.524f}},  // and its fill light
        {-90, 0, 0, {0, -1, 0}},
        {0, 0, 90, {-1, 0, 0}},  // turned with its parent
    };
    for (const Case& c : cases) {
        SpatialNode parent;
        parent.set_rotation_y(rad(c.parent_yaw_deg));
        auto* sun = parent.emplace_child<DirectionalLight>("sun");
        sun->set_rotation_euler({rad(c.pitch_deg), rad(c.yaw_deg), 0});
        // The expected directions are written to at most four decimals, so the tolerance is wider
        // than EPS.
        expect_near(sun->direction(), c.direction, 2e-4f);
    }
}

TEST(DirectionalLight, SplitDistances) {
    struct Case {
        int splits;
        std::array<float, 3> fractions;
        int count;
        std::array<float, 4> ends;  // first `count` compared
    };
    // Each end is a fraction of the 45 maximum, and the last split in use ends at the maximum
    // itself: 0.1 gives 4.5, 0.2 gives 9, 0.5 gives 22.5. In the last row 0.3 gives 13.5, 0.2
    // would give 9 and is raised to 13.5 so the ends never fall, and 1.5 is cut to 45.
    const Case cases[] = {
        {1, {0.1f, 0.2f, 0.5f}, 1, {45, 0, 0, 0}},
        {2, {0.1f, 0.2f, 0.5f}, 2, {4.5f, 45, 0, 0}},
        {4, {0.1f, 0.2f, 0.5f}, 4, {4.5f, 9, 22.5f, 45}},
        {3, {0.1f, 0.2f, 0.5f}, 4, {4.5f, 9, 22.5f, 45}},    // unknown counts as 4
        {4, {0.3f, 0.2f, 1.5f}, 4, {13.5f, 13.5f, 45, 45}},  // falling or >1: clamped
    };
    for (const Case& c : cases) {
        DirectionalLight l;
        l.shadow_max_distance = 45;
        l.shadow_splits = c.splits;
        l.split_fractions = c.fractions;
        // Stops the test on a mismatch, because the loop below trusts this count as its bound.
        ASSERT_EQ(l.split_count(), c.count);
        auto ends = l.split_distances();
        for (int i = 0; i < c.count; ++i) EXPECT_NEAR(ends[i], c.ends[i], EPS) << c.splits;
    }
}

// --- mesh instances and batches -----------------------------------------------------------

TEST(MeshInstance, WhichMaterialASurfaceIsDrawnWith) {
    auto own0 = std::make_shared<SurfaceMaterial>("own0");
    auto own1 = std::make_shared<SurfaceMaterial>("own1");
    auto paint = std::make_shared<SurfaceMaterial>("paint");
    auto ghost = std::make_shared<SurfaceMaterial>("ghost");
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(box_surface({1, 1, 1}));
    mesh->add_surface(box_surface({1, 1, 1}));
    mesh->set_surface_material(0, own0);
    mesh->set_surface_material(1, own1);

    MeshInstance mi("car", mesh);
    EXPECT_EQ(mi.active_material(0), own0);
    // A slot override affects its own surface only; surface 1 goes on using the mesh's material.
    mi.set_surface_override(0, paint);
    EXPECT_EQ(mi.active_material(0), paint);
    EXPECT_EQ(mi.active_material(1), own1);
    // Asks for the override alone, so a surface without one gives null here although
    // active_material still finds the mesh's own. An index past the two surfaces gives null from
    // both calls.
    EXPECT_EQ(mi.surface_override(1), nullptr);
    EXPECT_EQ(mi.surface_override(7), nullptr);
    EXPECT_EQ(mi.active_material(7), nullptr);
    // The node-wide override beats both the slot override still set on surface 0 and the mesh's
    // own materials.
    mi.material_override = ghost;
    EXPECT_EQ(mi.active_material(0), ghost);
    EXPECT_EQ(mi.active_material(1), ghost);
    mi.material_override.reset();
    // Setting null removes the slot override, so surface 0 falls back to the mesh's material
    // instead of being drawn with none.
    mi.set_surface_override(0, nullptr);
    EXPECT_EQ(mi.active_material(0), own0);
    EXPECT_EQ(mi.shadow_casting, ShadowCasting::On);
}

TEST(MeshInstance, WorldBoxFollowsTheNode) {
    SpatialNode parent;
    parent.set_position({10, 0, 0});
    // The box is centred on its node. After the quarter turn its 4 units of z lie along x and its
    // 2 units of x along z, so around x = 10 it spans 8 to 12 in x and -1 to 1 in z.
    auto* mi = parent.emplace_child<MeshInstance>("box", make_box({2, 1, 4}));
    mi->set_rotation_y(rad(90));  // length now along x
    Aabb b = mi->world_aabb();
    expect_near(b.position, {8, -0.5f, -1});
    expect_near(b.size, {4, 1, 2});
}

// Renderers cache what they know of a batch by its address and revision: a batch made where
// an earlier one stood, after as many changes, must not look like it.
TEST(InstancedBatch, ANewBatchNeverHasAnEarlierOnesRevision) {
    auto mesh = make_box({1, 1, 1});
    uint64_t earlier = 0;
    for (int i = 0; i < 3; ++i) {
        // The batch is destroyed at the end of each pass, so the next may be allocated at the same
        // address, and it goes through the same two changes.
        auto batch = std::make_unique<InstancedBatch>("b", mesh);
        batch->add_instance(Transform());
        batch->add_instance(Transform::scaled({-1, 1, 1}));
        // Compares with the batch made just before; on the first pass, with 0, so a filled batch
        // must not report revision 0 either.
        EXPECT_NE(batch->revision(), earlier);
        earlier = batch->revision();
    }
}

TEST(InstancedBatch, ColoursBoundsAndRevision) {
    auto mesh = make_box({1, 1, 1});
    InstancedBatch batch("tanks", mesh);
    EXPECT_TRUE(batch.local_aabb().is_empty());
    batch.add_instance(Transform::translated({0, 0, 0}));
    batch.add_instance(Transform::translated({4, 0, 0}) * Transform::scaled({1, 3, 1}));
    EXPECT_FALSE(batch.uses_colors());
    uint64_t r = batch.revision();
    // Colouring one instance switches the whole batch to colours, which needs an entry for each
    // instance, and counts as a change.
    batch.set_instance_color(1, Color(1, 0, 0));
    EXPECT_GT(batch.revision(), r);
    ASSERT_TRUE(batch.uses_colors());
    // Instances that had no colour are white.
    EXPECT_EQ(batch.colors(), (std::vector<Color>{Color(), Color(1, 0, 0)}));
    // Once colours are in use, a new instance must also add a colour, or the two lists would no
    // longer match in length.
    batch.add_instance(Transform::translated({0, 0, -5}));
    EXPECT_EQ(batch.colors().size(), 3u);
    Aabb b = batch.local_aabb();
    // Union of three unit boxes: the second, three times as high and centred at x = 4, gives x up
    // to 4.5 and y of -1.5 to 1.5; the third, at z = -5, gives z down to -5.5.
    expect_near(b.position, {-0.5f, -1.5f, -5.5f});
    expect_near(b.end(), {4.5f, 1.5f, 0.5f});
    // An edited mesh moves the box, although the batch itself did not change.
    for (Vec3& p : mesh->edit_surface(0).positions) p *= 2.0f;
    // Doubling the mesh makes each half size 1 before the instance scale, so the second instance
    // now reaches x = 4 + 1 = 5 and y = 3 * 1 = 3. A box cached on the batch's revision alone
    // would miss this.
    expect_near(batch.local_aabb().end(), {5, 3, 1});
    batch.set_instance_transform(9, Transform());  // out of range: ignored
    EXPECT_EQ(batch.instance_count(), 3u);
}

TEST(TransformedAabb, RotationGrowsTheBox) {
    Aabb unit{Vec3(-1), Vec3(2)};
    Aabb b = transformed_aabb(unit, Transform::rotated({0, 1, 0}, rad(45)));
    // The corners of the square from -1 to 1 lie sqrt(2) from its centre, and a turn of 45 degrees
    // puts them on the x and z axes. Height is unchanged, as the turn is about y.
    float r = std::sqrt(2.0f);
    expect_near(b.position, {-r, -1, -r});
    expect_near(b.size, {2 * r, 2, 2 * r});
}

// --- gathering ----------------------------------------------------------------------------

TEST(Frustum, BoxTests) {
    // Looking down -z from the origin, 90 degrees, near 1, far 50.
    Mat4 vp = glm::perspective(rad(90), 1.0f, 1.0f, 50.0f);
    Frustum f = Frustum::from_matrix(vp);
    struct Case {
        Vec3 lo, hi;
        bool in;
    };
    // With 90 degrees and aspect 1 the half width equals the distance ahead. At z = -11 the left
    // edge is at x = -11, so a box ending at x = -12 is out while one reaching x = -8 is in. The
    // last box has no corner inside the frustum, so testing corners alone would wrongly reject it.
    const Case cases[] = {
        {{-1, -1, -11}, {1, 1, -9}, true},            // straight ahead
        {{-30, -1, -11}, {-12, 1, -9}, false},        // beyond the left edge
        {{-12, -1, -11}, {-8, 1, -9}, true},          // across the left edge
        {{-1, -1, 2}, {1, 1, 4}, false},              // behind
        {{-1, -1, -80}, {1, 1, -60}, false},          // past the far plane
        {{-100, -100, -100}, {100, 100, 100}, true},  // around everything
    };
    // Aabb holds a position and a size, so the upper corner is turned into an extent first.
    for (const Case& c : cases)
        EXPECT_EQ(f.intersects(Aabb{c.lo, c.hi - c.lo}), c.in) << c.lo.x << " " << c.lo.z;
    EXPECT_TRUE(f.contains({0, 0, -10}));
    EXPECT_FALSE(f.contains({0, 0, -0.5f}));
}

// A small world that pairs the nodes expected in the result with ones that must be left out:
// hidden, under a hidden parent, without a mesh, or without instances. The tree owns every node,
// and the pointers are filled in by SetUp.
struct Street : ::testing::Test {
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("world"));
    std::shared_ptr<Mesh> box = make_box({1, 1, 1});
    EnvironmentNode* env = nullptr;
    Camera* cam = nullptr;
    MeshInstance* ahead = nullptr;
    MeshInstance* behind = nullptr;
    InstancedBatch* batch = nullptr;
    DirectionalLight* sun = nullptr;

    void SetUp() override {
        // Placed before the visible one, so taking simply the first environment in tree order
        // would pick the wrong node. The second visible one must lose to the first.
        auto* hidden_env = root->emplace_child<EnvironmentNode>("hidden env");
        hidden_env->set_visible(false);
        env = root->emplace_child<EnvironmentNode>("env");
        root->emplace_child<EnvironmentNode>("second env");
        sun = root->emplace_child<DirectionalLight>("sun");
        sun->set_rotation_euler({rad(-90), 0, 0});
        auto* off = root->emplace_child<DirectionalLight>("off");
        off->set_visible(false);

        auto* holder = root->emplace_child<SpatialNode>("holder");
        holder->set_position({0, 0, -10});
        auto* group = holder->emplace_child<Node>("plain group");  // passes the chain on
        ahead = group->emplace_child<MeshInstance>("ahead", box);
        ahead->set_position({1, 0, 0});
        behind = root->emplace_child<MeshInstance>("behind", box);
        behind->set_position({0, 0, 10});
        root->emplace_child<MeshInstance>("no mesh");

        auto* hidden = root->emplace_child<SpatialNode>("hidden");
        hidden->set_visible(false);
        // Visible by its own flag; only the parent is hidden, so the walk has to skip whole
        // subtrees.
        hidden->emplace_child<MeshInstance>("under hidden", box);

        batch = root->emplace_child<InstancedBatch>("batch", box);
        batch->add_instance(Transform::translated({0, 0, -20}));
        root->emplace_child<InstancedBatch>("empty batch", box);

        cam = root->emplace_child<Camera>("cam");
        cam->far = 100;
    }
};

TEST_F(Street, CollectsVisibleDrawablesLightsEnvironmentAndCamera) {
    VisibleSet set;
    collect_visible(root, set);
    ASSERT_EQ(set.meshes.size(), 2u);
    EXPECT_EQ(set.meshes[0].node, ahead);  // tree order
    EXPECT_EQ(set.meshes[1].node, behind);
    EXPECT_TRUE(set.meshes[0].world.is_equal_approx(ahead->global_transform()));
    expect_near(set.meshes[0].world_aabb.center(), {1, 0, -10});
    ASSERT_EQ(set.batches.size(), 1u);
    EXPECT_EQ(set.batches[0].node, batch);
    ASSERT_EQ(set.lights.size(), 1u);
    EXPECT_EQ(set.lights[0].node, sun);
    expect_near(set.lights[0].direction, {0, -1, 0});
    EXPECT_EQ(set.environment_node, env);
    // The set points at the environment inside the node and holds no copy, so it must not be used
    // after the node is gone.
    EXPECT_EQ(set.environment, &env->environment);
    EXPECT_EQ(set.camera, cam);

    // Reused set: nothing stale is left from the last walk.
    cam->set_visible(false);
    env->set_visible(false);
    // The walk starts below holder, which it therefore never visits, yet the world transform must
    // still include holder's offset of -10 in z.
    collect_visible(ahead, set);
    EXPECT_EQ(set.meshes.size(), 1u);
    EXPECT_TRUE(set.meshes[0].world.is_equal_approx(ahead->global_transform()));
    EXPECT_EQ(set.camera, nullptr);
    EXPECT_EQ(set.environment, nullptr);
}

TEST_F(Street, MarksWhatTheCameraSees) {
    Mat4 vp = cam->view_projection(16.0f / 9.0f);
    VisibleSet set;
    // Given a matrix, the walk marks what lies outside the view but still lists it. The matrix is
    // passed by address and has to outlive the call.
    collect_visible(root, set, {.view_projection = &vp});
    ASSERT_EQ(set.meshes.size(), 2u);
    EXPECT_TRUE(set.meshes[0].in_view);   // ahead
    EXPECT_FALSE(set.meshes[1].in_view);  // behind, still listed for shadows
    EXPECT_TRUE(set.batches[0].in_view);
    cam->set_rotation_y(rad(180));
    // The matrix is a value computed before the turn, so it must be asked for again. Facing +z,
    // the camera now sees the box at z = 10 and loses the one at z = -10.
    vp = cam->view_projection(16.0f / 9.0f);
    collect_visible(root, set, {.view_projection = &vp});
    EXPECT_FALSE(set.meshes[0].in_view);
    EXPECT_TRUE(set.meshes[1].in_view);
}

// Building transforms parent to child must agree with asking every node, in any tree shape.
TEST(CollectGlobalTransforms, MatchesEachNodesOwn) {
    // A fixed seed gives the same tree on every run, so a failure can be repeated.
    Rng rng(7);
    SpatialNode root("root");
    root.set_position({1, 2, 3});
    std::vector<Node*> nodes{&root};
    for (int i = 0; i < 200; ++i) {
        // The parent is drawn from all nodes made so far, plain ones included, which mixes deep
        // chains with wide branches.
        Node* parent = nodes[rng.bounded(static_cast<uint32_t>(nodes.size()))];
        Node* n;
        if (rng.bounded(5) == 0) {
            n = parent->emplace_child<Node>("plain");
        } else {
            auto* n3 = parent->emplace_child<SpatialNode>("n3");
            // One scale factor serves all three axes, so nested turns and scales combine without
            // shear.
            n3->set_rotation_euler({static_cast<float>(rng.randf_range(-1, 1)),
                                    static_cast<float>(rng.randf_range(-3, 3)), 0},
                                   Vec3(static_cast<float>(rng.randf_range(0.5, 2))));
            n3->set_position(
                {static_cast<float>(rng.randf_range(-5, 5)), 0, static_cast<float>(rng.randf())});
            n = n3;
        }
        nodes.push_back(n);
    }
    std::vector<NodeTransform> out;
    collect_global_transforms(&root, out);
    size_t count_3d = 0;
    // Plain nodes have no transform and must yield no entry, though the spatial nodes below them
    // still inherit from above. Comparing the counts catches nodes left out, which the loop below
    // could not notice.
    for (Node* n : nodes) count_3d += dynamic_cast<SpatialNode*>(n) ? 1 : 0;
    ASSERT_EQ(out.size(), count_3d);
    // Looser than EPS, because rounding errors and offsets both grow along a deep chain.
    for (const NodeTransform& nt : out)
        EXPECT_TRUE(nt.world.is_equal_approx(nt.node->global_transform(), 1e-3f));
}

}  // namespace
}  // namespace orv
