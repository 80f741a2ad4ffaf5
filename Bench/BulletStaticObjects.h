#pragma once

// The static shapes of a peer's Bullet world, owned and taken out of the world again when
// done: what the physics benches' peers cast against.
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

class BulletStaticObjects
{
public:
    explicit BulletStaticObjects(btCollisionWorld& world) : m_World(world) {}
    ~BulletStaticObjects()
    {
        for (auto& object : m_Objects)
            m_World.removeCollisionObject(object.get());
    }
    BulletStaticObjects(const BulletStaticObjects&) = delete;
    BulletStaticObjects& operator=(const BulletStaticObjects&) = delete;

    // Takes the shape; the object stands unturned at `at`.
    void Add(btCollisionShape* shape, const btVector3& at)
    {
        m_Shapes.emplace_back(shape);
        auto* object = new btCollisionObject();
        object->setCollisionShape(shape);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        m_World.addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
        m_Objects.emplace_back(object);
    }

private:
    btCollisionWorld& m_World;
    std::vector<std::unique_ptr<btCollisionShape>> m_Shapes;
    std::vector<std::unique_ptr<btCollisionObject>> m_Objects;
};
