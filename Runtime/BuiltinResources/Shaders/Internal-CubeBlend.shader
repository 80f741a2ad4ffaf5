// Two cube maps blended into a third, face by face and level by level: "_TexA" and
// "_TexB" read at the level "_Level" along the face quad's direction, mixed by "_value".
Shader "Hidden/CubeBlend" {
Properties {
	_TexA ("", Cube) = "" {}
	_TexB ("", Cube) = "" {}
	_value ("", Float) = 0
	_Level ("", Float) = 0
}
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off
		Program "vp" {
			SubProgram {
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 v_Direction;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_Direction = _glesMultiTexCoord0;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    o_Color = mix(textureLod(_TexA, v_Direction, _Level), textureLod(_TexB, v_Direction, _Level), _value);
}
#endif
"
			}
		}
		Program "fp" { SubProgram { "" } }
	}
}
}
