#pragma once
// The engine: scene objects and their components, the frame loop, scenes by
// name, clone and destroy, named lookup, routines, time and random.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/frame_phase.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/platform.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/ui.h"

namespace engine {

class Engine {
  public:
    using SceneBuilder = std::function<void(Engine&)>;

    explicit Engine(Platform platform);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process (the game's class-level helpers reach it here).
    static Engine* Current();

    Platform& platform() { return platform_; }
    IInput& input() { return *platform_.input; }
    IPrefs& prefs() { return *platform_.prefs; }
    IFiles& files() { return *platform_.files; }
    IClock& clock() { return *platform_.clock; }
    IAudio& audio() { return *platform_.audio; }
    IHttp& http() { return *platform_.http; }
    IDevice& device() { return *platform_.device; }
    IAppServices& app() { return *platform_.app; }
    IRenderer& renderer() { return *platform_.renderer; }
    const FrameTime& time() const { return time_; }
    void setTimeScale(float s) { time_.timeScale = s; }
    Random& random() { return random_; }
    Physics2D& physics() { return physics_; }
    Gui& gui() { return gui_; }

    // The input of this frame as the game sees it: a tap that landed on a UI
    // control is the control's, not the play's.
    const InputState& inputState() const { return frameInput_; }
    bool pointerDownForGame() const { return frameInput_.pointerDown && !pointerOnUi_; }
    bool pointerUpForGame() const { return frameInput_.pointerUp && !pointerOnUi_; }
    // The button the pointer clicked in this frame, for a keyboard focus to follow.
    Button* clickedButton() const;
    // The layer that has the keyboard in this frame (an ad that is up), or null.
    ModalLayer* modalLayer() const { return modal_.get(); }
    // Gives the typing focus to a text field, as a tap on it would (the keyboard's way in).
    void FocusInputField(InputField* field);

    // Objects.
    Object* CreateObject(std::string name, Object* parent = nullptr);
    // A template lives in the scene but under an inactive root, so it never runs.
    Object* CreateTemplate(std::string name);
    Object* Clone(const Object& original, Vec3 position, float rotationDeg,
                  Object* parent = nullptr);
    Object* Clone(const Object& original, Object* parent, bool worldPositionStays = false);
    void Destroy(Object* obj);  // at the end of the frame
    // Sets aside the storage of `count` clones of a template, so that cloning it
    // that many times over in play takes nothing from the heap.
    void Reserve(const Object& original, int count);
    void DontDestroyOnLoad(Object* obj);
    Object* Find(std::string_view name) const;  // active objects only
    Object* FindWithTag(std::string_view tag) const;
    std::vector<Object*> FindAllWithTag(std::string_view tag) const;
    template <class T>
    T* FindComponent() const;  // first on any active object
    template <class T>
    T* FindComponent(std::string_view objectName) const;  // on the active object of that name
    size_t objectCount() const { return objects_.size(); }
    const std::vector<Object*>& roots() const { return roots_; }
    Camera* mainCamera() const;

    // Scenes.
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    void LoadScene(std::string_view name);     // replaces the scene at the end of the frame
    bool LoadSceneNow(std::string_view name);  // before the first frame
    const std::string& sceneName() const { return sceneName_; }
    long long sceneLoads() const { return sceneLoads_; }

    // One frame of dt seconds (unscaled).
    void Step(float dt);
    void SendApplicationPause(bool paused);
    bool quitRequested() const;

    // The last frame's draw list (also what a headless run would have drawn).
    const DrawList& drawList() const { return drawList_; }

    // Internal, used by objects and components.
    void RegisterComponent(Component* c);
    void StartRoutine(Component* owner, Routine r);
    long long frame() const { return time_.frameCount; }
    FramePhase phase() const { return phase_; }
    void UpdateLayout();
    // Renderers and canvases register themselves, so a frame never searches
    // every component for them.
    void Register(SpriteRenderer* r) { renderers_.push_back(r); }
    void Unregister(SpriteRenderer* r) { std::erase(renderers_, r); }
    void Register(Canvas* c) { canvases_.push_back(c); }
    void Unregister(Canvas* c) { std::erase(canvases_, c); }
    void Register(ModalLayer* m) { modals_.push_back(m); }
    void Unregister(ModalLayer* m) { std::erase(modals_, m); }

  private:
    friend class Object;
    friend class UiSystem;
    struct RoutineSlot {
        Component* owner;
        std::shared_ptr<Life> life;
        Routine routine;
    };
    void Resume(RoutineSlot& slot);
    void RunRoutines(bool endOfFrame);
    void Wake(Object* root);
    void WakeAll(std::vector<Component*>& list);
    void DestroyNow(Object* obj);
    void CollectDoomed(Object* obj);
    Object* NewObject(std::string_view name, Object* parent);
    void FlushDestroyed();
    void BuildScene(std::string_view name);
    void BuildDrawList();
    void CollectUi(Object* obj, std::vector<DrawItem>& out, bool clip, Rect clipRect);
    void HandleUiEvents();
    // Finds the layer that is up and takes the keys from the frame's input;
    // returns whether a layer holds the game's time.
    bool RouteKeysToModal();
    Object* CloneTree(const Object& src, Object* parent, detail::CloneContext& ctx,
                      std::vector<std::pair<const Component*, Component*>>& comps);

    Platform platform_;
    FrameTime time_;
    Random random_;
    Physics2D physics_;
    Gui gui_;
    InputState frameInput_;
    // The keys of this frame, when a modal layer took them from the game.
    InputState modalKeys_;
    Ref<ModalLayer> modal_;
    std::vector<ModalLayer*> modals_;
    bool pointerOnUi_ = false;
    std::unique_ptr<class UiSystem> ui_;

    std::vector<std::unique_ptr<Object>> objects_;  // owning, creation order
    std::vector<Object*> roots_;
    std::vector<Component*> components_;     // walked by the frame loop
    std::vector<Component*> newComponents_;  // joined at the start of the next frame
    std::vector<Component*> unstarted_;
    std::vector<Object*> toDestroy_;
    std::vector<RoutineSlot> routines_;
    std::vector<RoutineSlot> newRoutines_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string sceneName_;
    std::string pendingScene_;
    long long sceneLoads_ = 0;
    Object* templateRoot_ = nullptr;
    int building_ = 0;
    std::vector<Component*> toWake_;
    FramePhase phase_ = FramePhase::Idle;
    long long nextId_ = 1;
    DrawList drawList_;
    bool componentsDirty_ = false;
    std::vector<SpriteRenderer*> renderers_;
    std::vector<Canvas*> canvases_;
    std::vector<std::pair<const SpriteRenderer*, size_t>> sortScratch_;
    std::vector<std::pair<Canvas*, size_t>> canvasScratch_;

    // Buffers kept between frames, so cloning and destroying allocate nothing
    // once a play has reached its busiest. Clones and wakes may nest (an Awake
    // that clones), hence one set per depth.
    struct CloneScratch {
        detail::CloneContext ctx;
        std::vector<std::pair<const Component*, Component*>> comps;
        std::vector<std::unique_ptr<Component>> copies;
    };
    std::vector<std::unique_ptr<CloneScratch>> cloneScratch_;
    size_t cloneDepth_ = 0;
    std::vector<std::unique_ptr<std::vector<Component*>>> wakeScratch_;
    size_t wakeDepth_ = 0;
    std::vector<Object*> destroyBatch_;
    std::vector<Object*> doomed_;
    std::vector<Object*> destroyOrder_;
    // Destroyed objects waiting to be taken back by the next CreateObject or Clone.
    std::vector<std::unique_ptr<Object>> spare_;
};

// ---- templates -----------------------------------------------------------

template <class T, class... Args>
T* Object::AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
}

template <class T>
T* Object::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
T* Object::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && !isTemplate()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Object* ch : children_) {
        if (!includeInactive && !ch->activeSelf_) continue;
        if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Object::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    std::function<void(const Object*)> walk = [&](const Object* o) {
        for (auto& c : o->components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Object* ch : o->children_)
            if (includeInactive || ch->activeSelf_) walk(ch);
    };
    walk(this);
    return out;
}

template <class T>
T* Engine::FindComponent(std::string_view objectName) const {
    Object* o = Find(objectName);
    return o ? o->GetComponent<T>() : nullptr;
}

template <class T>
T* Engine::FindComponent() const {
    for (auto& o : objects_) {
        if (o->pendingDestroy_ || !o->activeInHierarchy_) continue;
        if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}

}  // namespace engine
